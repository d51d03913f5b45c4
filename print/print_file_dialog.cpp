// PrtFileDlg and the template of dialog 5007.
#include "print/print_file_dialog.h"

#include <cstring>
#include <iterator>

#include "print/print_state.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"
#include "ui/control_ids.h"

namespace keld {

namespace {

using platform::ControlKind;

const platform::ControlTemplate kControls[] = {
    {kIdPrintFileName, ControlKind::kEdit, 24, 23, 233, 12, 0, false},
    {kIdPrintFileOk, ControlKind::kDefaultButton, 24, 48, 71, 14, 0, false},
    {kIdPrintFileCancel, ControlKind::kButton, 186, 46, 71, 14, 0, false},
};

const platform::DialogTemplate kTemplate = {
    kPrintFileDialogId, "Enter file name to print to:", 20, 40, 289, 68, "System monospaced", 10, false, true,
    kControls, std::size(kControls)};

// Room to see that a typed name is too long without cutting it silently to fit.
constexpr uint32_t kTypedNameBytes = 4096;

}  // namespace

const platform::DialogTemplate& PrintFileTemplate() { return kTemplate; }

int PrtFileDlg(platform::DialogHandle dialog, int event, int id, intptr_t) {
  if (event == platform::kEventInit) {
    platform::SetDlgItemText(dialog, kIdPrintFileOk, Msg(kMsgYes));
    platform::SetDlgItemText(dialog, kIdPrintFileCancel, Msg(kMsgCancelButton));
    platform::SetWindowText(dialog, Msg(kMsgPrintFileCaption));
    return 0;
  }
  if (event != platform::kEventCommand) return 0;
  if (id == kIdPrintFileOk) {
    char typed[kTypedNameBytes];
    const uint32_t n = platform::GetDlgItemText(dialog, kIdPrintFileName, typed, sizeof typed);
    if (n >= kPrintFileNameBytes) {
      // Cut to fit, the name would name another file: the user shortens it instead.
      platform::MessageBox(dialog, "The file name is longer than 255 characters: please enter a shorter one.",
                           "KELD", platform::kIconStop);
      return 1;
    }
    std::memcpy(gPrint.printFileName, typed, n + 1);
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
