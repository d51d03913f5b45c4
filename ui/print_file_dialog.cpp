// PrtFileDlg and the template of dialog 5007.
#include "ui/print_file_dialog.h"

#include <cstring>
#include <iterator>
#include <string>

#include "print/print_state.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"
#include "ui/control_ids.h"

namespace keld {

namespace {

using platform::ControlKind;

const platform::ControlTemplate kControls[] = {
    // The caption's question again inside the dialog: without a window manager no title bar shows it.
    {kIdPrintFilePrompt, ControlKind::kStatic, 24, 8, 233, 10, 0, false},
    {kIdPrintFileName, ControlKind::kEdit, 24, 23, 233, 12, 0, false},
    {kIdPrintFileOk, ControlKind::kDefaultButton, 24, 48, 71, 14, 0, false},
    {kIdPrintFileCancel, ControlKind::kButton, 186, 46, 71, 14, 0, false},
};

const platform::DialogTemplate kTemplate = {
    kPrintFileDialogId, "Enter file name to print to:", 20, 40, 289, 68, "System monospaced", 10, false, true,
    kControls, std::size(kControls)};

}  // namespace

const platform::DialogTemplate& PrintFileTemplate() { return kTemplate; }

int PrtFileDlg(platform::DialogHandle dialog, int event, int id, intptr_t) {
  if (event == platform::kEventInit) {
    platform::SetDlgItemText(dialog, kIdPrintFileOk, Msg(kMsgYes));
    platform::SetDlgItemText(dialog, kIdPrintFileCancel, Msg(kMsgCancelButton));
    platform::SetWindowText(dialog, Msg(kMsgPrintFileCaption));
    platform::SetDlgItemText(dialog, kIdPrintFilePrompt, Msg(kMsgPrintFileCaption));
    // What is typed goes into the name: with the focus on a button, letters would press buttons.
    platform::SetFocus(dialog, kIdPrintFileName);
    return 0;
  }
  if (event != platform::kEventCommand) return 0;
  if (id == kIdPrintFileOk) {
    // The name exactly as typed: file names are bytes, and a name passed through code page 437
    // would name another file wherever a character is missing from it.
    const std::string typed = platform::GetDlgItemBytes(dialog, kIdPrintFileName);
    if (typed.size() >= kPrintFileNameBytes) {
      // Cut to fit, the name would name another file: the user shortens it instead.
      platform::MessageBox(dialog, "The file name is longer than 255 bytes: please enter a shorter one.", platform::kBoxTitle,
                           platform::kIconStop);
      return 1;
    }
    if (typed.find('\0') != std::string::npos) {
      platform::MessageBox(dialog, "A file name cannot hold a null character: please enter another one.", platform::kBoxTitle,
                           platform::kIconStop);
      return 1;
    }
    std::memcpy(gPrint.printFileName, typed.c_str(), typed.size() + 1);
    platform::EndDialog(dialog, 1);
    return 1;
  }
  if (id == kIdPrintFileCancel) {
    platform::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

}  // namespace keld
