// keld: a self-restoring diskette image.
#include "core/program_version.h"
#include "platform/hosts/dialog.h"
#include "platform/os/program_arguments.h"
#include "startup/entry.h"

// How this program was built (release, debug or sanitizer), for the packer to read in the file: it
// warns before it embeds anything but a release. Kept by the linker although nothing reads it here.
#ifndef KELD_BUILD_KIND
#define KELD_BUILD_KIND ""  // built outside CMake: it does not say
#endif
[[gnu::used, gnu::retain]] static const char kBuildKind[] = KELD_BUILD_KIND_LEAD KELD_BUILD_KIND;

int main(int argc, char** argv) {
  platform::ProgramArguments(&argc, &argv);
  const int status = keld::KeldMain(argc - 1, argv + 1);
  platform::ReportRunEnd(status);
  return status;
}
