// Chooses the print system once per process: the system's print service through libcups.
#include "platform/printing/printer.h"

namespace platform {

namespace {
PrintSystem* testSystem = nullptr;
}

PrintSystem& CurrentPrintSystem() {
  if (testSystem != nullptr) return *testSystem;
  static PrintSystem* system = CreateCupsPrintSystem();
  return *system;
}

void SetPrintSystemForTesting(PrintSystem* system) { testSystem = system; }

}  // namespace platform
