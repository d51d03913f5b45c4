// A printer document drawn with GDI on the device context the common print dialog returned.
#pragma once

#include "platform/printing/printer.h"

namespace platform {

// Takes over `printerDc` (an HDC), which it deletes with itself.
PageDevice* CreateGdiPageDevice(void* printerDc);

}  // namespace platform
