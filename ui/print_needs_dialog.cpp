// Printing's needs met by the dialogs: the print-to-file dialog, the stop box, the serving wait.
#include "print/print_needs.h"

#include "core/restore_state.h"
#include "platform/hosts/dialog.h"
#include "ui/print_file_dialog.h"

namespace keld {

bool AskPrintFileName() {
  return platform::DialogBoxParam(PrintFileTemplate(), gState.dialog.dialogWindow.load(), PrtFileDlg, 0) != 0;
}

void ShowPrintFailure(const char* text) {
  platform::MessageBox(gState.dialog.dialogWindow.load(), text, platform::kBoxTitle, platform::kIconStop);
}

bool WaitForPrintTurn(bool (*done)()) { return platform::WaitServingDialogs(done); }

}  // namespace keld
