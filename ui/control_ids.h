// Resource and control ids of the dialogs.
#pragma once

namespace keld {

// Dialog resource ids; kPrintFileDialogId shares 5007 with kIdPrintFileName, a control of that
// dialog.
constexpr int kMainDialogId = 5006;
constexpr int kYesNoDialogId = 5003;
constexpr int kPrintFileDialogId = 5007;
constexpr int kIconSmall = 100;
constexpr int kIconLarge = 116;

// Main dialog.
constexpr int kIdOk = 1;
// The Escape command, which MainDlg handles like Cancel and YesNoDlg like No.
constexpr int kIdEscape = 2;
constexpr int kIdMessageList = 101;
constexpr int kIdInstruction = 102;
constexpr int kIdPrintLabel = 104;
constexpr int kIdQuit = 105;
constexpr int kIdHelp = 106;
constexpr int kIdPrintData = 110;
constexpr int kIdPrintMessage = 111;
constexpr int kIdDriveList = 113;
constexpr int kIdPasswordCaption = 114;
constexpr int kIdPassword = 115;
constexpr int kIdTestOnly = 116;
constexpr int kIdDriveCaption = 117;
constexpr int kIdCancel = 217;

// Yes/No dialog.
constexpr int kIdYes = 1;
// Control ids only have to differ within their own dialog: Yes shares 1 with the main OK, and No
// shares 101 with the message list.
constexpr int kIdNo = 101;
constexpr int kIdFirstText = 218;
constexpr int kIdSecondText = 219;

// Print-to-file dialog.
constexpr int kIdPrintFileName = 5007;
constexpr int kIdPrintFileOk = 1;
constexpr int kIdPrintFileCancel = 2;

}  // namespace keld
