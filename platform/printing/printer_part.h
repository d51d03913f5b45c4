// The printer backend (CUPS, cairo, fontconfig) as a loadable part.
#pragma once

namespace platform {

// The part named "printer" returns a PrintSystem* from its entry point. It calls nothing of the
// program's, so it takes no table of calls back (a null pointer); a call added later goes into a
// table here, as the window host's does.
inline constexpr char kPrinterPart[] = "printer";

}  // namespace platform
