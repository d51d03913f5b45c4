// The printer backend left out of the build (KELD_PRINTER=OFF, as in the static guest programs):
// the print dialog offers only the file port.
#include "platform/printing/printer_unavailable.h"

namespace platform {

PrintSystem* CreateCupsPrintSystem() { return CreateUnavailablePrintSystem("this build has no printer backend"); }

}  // namespace platform
