// The printer backend of the self-contained restorer: the loadable part "printer", opened the
// first time the print dialog asks for destinations. When it cannot be loaded (libcups, cairo or
// fontconfig are missing) one line on standard error says why, and the print system offers no
// printer: the print dialog still prints into a file, and shows the reason.
#include <cstdio>
#include <string>

#include "platform/os/loadable_part.h"
#include "platform/printing/printer.h"
#include "platform/printing/printer_part.h"
#include "platform/printing/printer_unavailable.h"

namespace platform {

PrintSystem* CreateCupsPrintSystem() {
  std::string why;
  if (void* system = OpenLoadablePart(kPrinterPart, nullptr, &why)) return static_cast<PrintSystem*>(system);
  if (why.empty()) why = "the printer part declined to open";
  std::fprintf(stderr, "keld: printers cannot be used (%s); printing into a file still works\n", why.c_str());
  return CreateUnavailablePrintSystem(why);
}

}  // namespace platform
