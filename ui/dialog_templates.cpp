// Control positions and sizes in dialog units; the hosts turn them into pixels.
#include "ui/dialog_templates.h"

#include <iterator>

#include "ui/control_ids.h"

namespace keld {

namespace {

using platform::ControlKind;
using platform::ControlTemplate;

// Each entry gives the id, the kind, then x, y, width and height in dialog units, an icon resource
// for icons (whose id is -1), and a flag set here only on the password edit. Rows run down from
// the instruction and drive list at the top, through the message list and print buttons, to the
// bottom buttons at 188, inside the dialog's height of 204.
const ControlTemplate kMainControls[] = {
    {kIdInstruction, ControlKind::kStatic, 1, 4, 230, 8, 0, false},
    {kIdDriveCaption, ControlKind::kStatic, 230, 4, 35, 8, 0, false},
    {kIdDriveList, ControlKind::kDropDownList, 269, 1, 48, 100, 0, false},
    {kIdMessageList, ControlKind::kListBox, 2, 18, 315, 110, 0, false},
    {kIdPrintLabel, ControlKind::kButton, 2, 133, 80, 14, 0, false},
    {kIdPrintMessage, ControlKind::kButton, 86, 133, 80, 14, 0, false},
    {kIdPrintData, ControlKind::kButton, 169, 133, 80, 14, 0, false},
    {kIdTestOnly, ControlKind::kButton, 169, 153, 80, 14, 0, false},
    {-1, ControlKind::kIcon, 289, 136, 20, 18, kIconSmall, false},
    {-1, ControlKind::kIcon, 258, 136, 20, 18, kIconLarge, false},
    {kIdPasswordCaption, ControlKind::kStatic, 2, 154, 80, 8, 0, false},
    {kIdPassword, ControlKind::kEdit, 86, 154, 80, 12, 0, true},
    {kIdOk, ControlKind::kDefaultButton, 20, 188, 40, 14, 0, false},
    {kIdCancel, ControlKind::kButton, 100, 188, 40, 14, 0, false},
    {kIdQuit, ControlKind::kButton, 180, 188, 40, 14, 0, false},
    {kIdHelp, ControlKind::kButton, 260, 188, 40, 14, 0, false},
};

// No, not Yes, is the default button, which is the same answer YesNoDlg gives for Escape.
const ControlTemplate kYesNoControls[] = {
    {kIdFirstText, ControlKind::kStatic, 4, 4, 207, 52, 0, false},
    {kIdSecondText, ControlKind::kStatic, 3, 60, 205, 48, 0, false},
    {kIdYes, ControlKind::kButton, 26, 113, 79, 25, 0, false},
    {kIdNo, ControlKind::kDefaultButton, 107, 113, 76, 25, 0, false},
    {-1, ControlKind::kIcon, 4, 117, 20, 18, kIconSmall, false},
    {-1, ControlKind::kIcon, 187, 118, 20, 18, kIconLarge, false},
};

// The dialog is placed at 0,0 because CenterDialog moves it to the middle of the screen when it is
// initialised.
const platform::DialogTemplate kMainDialog = {
    kMainDialogId, "Keld Version 4.31 - the KELD project", 0, 0, 319, 204, "Helv", 8, true, true,
    kMainControls, std::size(kMainControls)};

// YesNoDlg fills the empty title from the message table.
const platform::DialogTemplate kYesNoDialog = {
    kYesNoDialogId, "", 20, 40, 213, 141, "Helv", 8, false, false, kYesNoControls, std::size(kYesNoControls)};

}  // namespace

const platform::DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const platform::DialogTemplate& YesNoTemplate() { return kYesNoDialog; }

}  // namespace keld
