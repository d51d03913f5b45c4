// The print system that stands in when no printer backend can be used: no destinations, and the
// reason, which the print dialog shows beside its file port.
#pragma once

#include <string>

#include "platform/printing/printer.h"

namespace platform {

PrintSystem* CreateUnavailablePrintSystem(const std::string& why);

}  // namespace platform
