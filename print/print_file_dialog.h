// The print-to-file dialog (5007): asks for the name of the file a text is appended to.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

namespace keld {

const platform::DialogTemplate& PrintFileTemplate();
// On OK copies the typed name into printFileName and ends with 1; a name longer than 255
// characters is refused with a box and the dialog stays open. Cancel ends with 0.
int PrtFileDlg(platform::DialogHandle dialog, int event, int id, intptr_t param);

}  // namespace keld
