// The print-to-file dialog (5007): asks for the name of the file a text is appended to.
#pragma once

#include <cstdint>

#include "platform/hosts/dialog.h"

namespace keld {

// The line that asks for the name, above the field.
constexpr int kIdPrintFilePrompt = 5008;

const platform::DialogTemplate& PrintFileTemplate();
// On OK copies the typed name, unconverted, into printFileName and ends with 1; a name longer than
// 255 bytes is refused with a box and the dialog stays open. Cancel ends with 0.
int PrtFileDlg(platform::DialogHandle dialog, int event, int id, intptr_t param);

}  // namespace keld
