// The dialog templates: the main dialog (5006) and the Yes/No question (5003).
#pragma once

#include "platform/hosts/dialog.h"

namespace keld {

const platform::DialogTemplate& MainDialogTemplate();
const platform::DialogTemplate& YesNoTemplate();

}  // namespace keld
