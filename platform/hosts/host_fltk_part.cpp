// The entry point of the window host's loadable part, and the program's calls it makes, forwarded
// through the table the program hands over.
#include <cstdio>
#include <cstdlib>

#include "platform/hosts/display_lost.h"
#include "platform/hosts/host_fltk.h"
#include "platform/hosts/host_fltk_part.h"
#include "platform/os/loadable_part.h"

namespace platform {

namespace {
WindowHostServices program{};
}

void RunQueuedEvents() { program.runQueuedEvents(); }
void DeliverCommand(Dialog& dialog, int id) { program.deliverCommand(dialog, id); }
Rect DialogUnitsToPixels(int x, int y, int cx, int cy, int baseUnitX, int baseUnitY) {
  return program.dialogUnitsToPixels(x, y, cx, cy, baseUnitX, baseUnitY);
}
void DisplayLost() {
  program.displayLost();
  std::_Exit(1);  // not reached: the program's side ends the process
}

}  // namespace platform

extern "C" __attribute__((visibility("default"))) void* keld_part_open(uint32_t abiVersion,
                                                                       const void* services,
                                                                       char* why, size_t whySize) {
  if (abiVersion != platform::kLoadablePartAbi) {
    std::snprintf(why, whySize, "it was built for another version of the program");
    return nullptr;
  }
  platform::program = *static_cast<const platform::WindowHostServices*>(services);
  return platform::CreateFltkHost();
}
