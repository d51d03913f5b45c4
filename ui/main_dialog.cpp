// MainDlg, the dialog procedure of the main dialog.
#include "ui/main_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "payload/password_marker.h"
#include "platform/os/codepage.h"
#include "platform/os/replacing_file.h"
#include "payload/substitution_table.h"
#include "print/print_text.h"
#include "platform/media/drives.h"
#include "platform/os/sync.h"
#include "records/image_file_output.h"
#include "records/message_catalogue.h"
#include "core/restore_state.h"
#include "ui/console_commands.h"
#include "ui/control_ids.h"
#include "ui/job_report_dialog.h"
#include "ui/message_output.h"
#include "ui/progress_band.h"
#include "records/message_rows.h"

namespace keld {

namespace {

// The password as typed at the last go-ahead; only the dialog's thread touches it.
char typedPassword[kTypedPasswordChars + 1] = {};
// The file named for the drive list's image file item; the dialog's thread only. Once the run has
// its go-ahead, imageFileName points into it.
std::string chosenImageFile;

struct Caption {
  int id;
  uint32_t row;
};
constexpr Caption kCaptions[] = {
    {kIdInstruction, kMsgInstruction},
    {kIdDriveCaption, kMsgDriveCaption},
    {kIdHelp, kMsgHelpButton},
    {kIdPasswordCaption, kMsgPasswordCaption},
    {kIdPrintData, kMsgPrintDataButton},
    {kIdPrintMessage, kMsgPrintMessageButton},
    {kIdPrintLabel, kMsgPrintLabelButton},
    {kIdQuit, kMsgQuitButton},
    {kIdCancel, kMsgCancelButton},
    {kIdOk, kMsgOkButton},
    {kIdTestOnly, kMsgTestOnlyButton},
};

void Initialise(platform::DialogHandle dialog) {
  RestoreState& s = gState;
  s.dialog.dialogWindow = dialog;
  platform::SetConsoleVocabulary(&ConsoleCommands());
  CenterDialog(dialog);
  for (const Caption& c : kCaptions) platform::SetDlgItemText(dialog, c.id, Msg(c.row));
  platform::SetLargeIcon(dialog, kIconLarge);
  platform::LimitText(dialog, kIdPassword, kTypedPasswordChars);
  platform::SetMessageFont(dialog, kIdMessageList);
  platform::ShowWindow(dialog, kIdPasswordCaption, false);
  platform::ShowWindow(dialog, kIdPassword, false);
  platform::EnableWindow(dialog, kIdCancel, false);
  platform::EnableWindow(dialog, kIdHelp, false);
  platform::EnableWindow(dialog, kIdOk, false);
  platform::EnableWindow(dialog, kIdTestOnly, false);
  // Nothing to print before the texts are known: the parser enables the buttons of those it has.
  platform::EnableWindow(dialog, kIdPrintLabel, false);
  platform::EnableWindow(dialog, kIdPrintMessage, false);
  platform::EnableWindow(dialog, kIdPrintData, false);
  platform::RemoveCloseAndMove(dialog);
  if (s.options.driveFromCommandLine == 0) {
    FillDriveList(dialog);
  } else {
    platform::ShowWindow(dialog, kIdDriveList, false);
    platform::ShowWindow(dialog, kIdDriveCaption, false);
  }
  platform::ReleaseSemaphore(s.dialog.dialogInit, 1);
  s.job.jobRunning = 0;
}

// The letter of the selected drive item, or 0 when the list holds none (or the image file item).
char SelectedDriveLetter(platform::DialogHandle dialog) {
  const int selection = platform::ComboGetCurSel(dialog, kIdDriveList);
  char item[sizeof kImageFileItem] = {};
  if (selection < 0 || platform::ComboGetText(dialog, kIdDriveList, selection, item, sizeof item) == 0) return 0;
  return item[1] == ':' ? item[0] : 0;
}

void TakeSelectedDrive(platform::DialogHandle dialog) {
  // With no removable drive at all the target stays what it was ("A" after FillDriveList): the
  // drive check then names the missing drive instead of a guess being written to.
  if (const char letter = SelectedDriveLetter(dialog); letter != 0) gState.options.targetDrive[0] = letter;
}

void AddLine(const char* text) {
  char line[512];
  std::snprintf(line, sizeof line, "%s", text);
  AddMessage(line);
}

// The save dialog (or the console's word) names the file; nothing is written yet.
bool AskImageFileName(platform::DialogHandle dialog) {
  std::string path;
  if (!platform::AskSaveFileName(dialog, "KELD - write the image into a file", &path)) return false;
  chosenImageFile = path;
  char line[512];
  // Lines are in code page 437; the name comes in UTF-8.
  std::snprintf(line, sizeof line, "%sOk writes the image into the file %s", kTitlePrefix,
                platform::Utf8ToOem(path).c_str());
  AddLine(line);
  return true;
}

// The user picked an item of the drive list.
void DriveListChanged(platform::DialogHandle dialog) {
  RestoreState& s = gState;
  if (s.job.goAheadGiven || s.job.runClosed) return;  // the target of this run is settled
  if (!ImageFileItemSelected(dialog)) {
    chosenImageFile.clear();
    return;
  }
  AskImageFileName(dialog);
}

// The image file item at the go-ahead: a name, and a Yes before an existing file is replaced.
bool ConfirmImageFile(platform::DialogHandle dialog) {
  if (chosenImageFile.empty() && !AskImageFileName(dialog)) {
    char line[256];
    std::snprintf(line, sizeof line, "%sNo image file is named: choose \"%s\" and name the file.", kTitlePrefix,
                  kImageFileItem);
    AddLine(line);
    return false;
  }
  // Only a file has content to lose: a folder or a device is refused when it is opened, unasked.
  if (!platform::OutputExists(chosenImageFile) ||
      platform::ClassifyOutput(chosenImageFile) != platform::OutputTarget::kFile) {
    return true;
  }
  char question[512];
  std::snprintf(question, sizeof question, "%s already exists. Replace it with the image?",
                platform::Utf8ToOem(chosenImageFile).c_str());
  return AskYesNoText(dialog, Msg(kMsgTitle), question) != 0;
}

void Start(platform::DialogHandle dialog) {
  RestoreState& s = gState;
  platform::GetModuleFileName(s.payload.modulePath, sizeof s.payload.modulePath);
  EndPrint();
  const bool toFile = s.options.driveFromCommandLine == 0 && ImageFileItemSelected(dialog);
  if (toFile && s.job.testOnly == 0) {
    if (!ConfirmImageFile(dialog)) return;
  } else if (s.options.driveFromCommandLine == 0 && s.job.testOnly == 0) {
    TakeSelectedDrive(dialog);
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s.options.targetDrive[0])));
    if (letter != 'A') {
      // Formatted into a buffer of its own: a payload's row 0 may be too short to hold the question.
      char question[256];
      FormatMessage(question, sizeof question, kMsgConfirmDrive, "i", static_cast<int>(letter));
      if (AskYesNoText(dialog, Msg(kMsgTitle), question) == 0) return;
    }
  }
  AddMessage(Msg(kMsgWorking));
  if (s.parser.passwordProtected) {
    platform::GetDlgItemText(dialog, kIdPassword, typedPassword, kTypedPasswordChars + 1);
    if (!CheckPassword(typedPassword)) {
      AddMessage(Msg(kMsgInvalidPassword));
      return;
    }
  } else {
    BuildSubstitutionTable(nullptr);
  }
  if (s.job.testOnly) {
    s.options.targetDrive[0] = 'a';
  } else if (toFile) {
    // Opened last, once nothing else can hold the run back: a refusal leaves no temporary file.
    if (TakeChosenImageFile(chosenImageFile.c_str()) != 0) return;
  } else if (s.options.driveFromCommandLine == 0) {
    TakeSelectedDrive(dialog);
  }
  if (s.job.testOnly == 0 && s.imageOutput.imageFile == nullptr) {
    const char own = platform::OwnDriveLetter();
    if (own != 0 && std::toupper(static_cast<unsigned char>(s.options.targetDrive[0])) == own) {
      platform::MessageBox(dialog, Msg(kMsgOwnDrive), platform::kBoxTitle, platform::kIconStop);
      platform::EnableWindow(dialog, kIdOk, false);
      platform::EnableWindow(dialog, kIdTestOnly, false);
      return;
    }
  }
  // The job works again from here: no host may see the program idle before the job wakes. A
  // second press that reached the dialog before its buttons were disabled must not count that
  // work twice, or the count never comes back to rest and the console waits for ever.
  if (s.job.goAheadGiven == 0) GoAheadAccepted();
  s.job.goAheadGiven = 1;
  platform::ReleaseSemaphore(s.dialog.threadSem, 1);
  s.job.jobRunning = 1;
  platform::EnableWindow(dialog, kIdCancel, true);
  platform::EnableWindow(dialog, kIdOk, false);
  platform::EnableWindow(dialog, kIdTestOnly, false);
  platform::EnableWindow(dialog, kIdQuit, false);
}

void Stop(platform::DialogHandle dialog) {
  RestoreState& s = gState;
  // Once the job has chosen its closing message there is nothing left to stop: a Yes given to a
  // question that was still open must not turn a finished run into a stopped one.
  if (s.job.runClosed) return;
  if (s.job.jobRunning == 0) {
    // Nothing runs: a stop now would only make the next OK or Test only end as interrupted.
    EndPrint();
    return;
  }
  if (AskYesNo(dialog, kMsgStopQuestion, kMsgStopConsequence) == 0) return;
  if (s.job.runClosed) return;
  EndPrint();
  s.job.cancelled = 1;
  s.job.outcome = 1;
  platform::EnableWindow(dialog, kIdQuit, true);
  platform::EnableWindow(dialog, kIdCancel, false);
}

}  // namespace

bool CheckPassword(const char* typed) {
  RestoreState& s = gState;
  char password[kTypedPasswordChars + 1];
  UpperCasePassword(typed, password);
  if (BuildSubstitutionTable(password) != 0) return false;
  const TextTable& texts = s.parser.textTable;
  if (texts.entries == nullptr || texts.count <= layout::kPasswordMarkerRow) return false;
  const auto* marker = reinterpret_cast<const uint8_t*>(texts.entries[layout::kPasswordMarkerRow]);
  const auto markerAt = static_cast<size_t>(marker - reinterpret_cast<const uint8_t*>(texts.body));
  return MarkerMatchesPassword(marker, texts.bodyBytes - markerAt, password);
}

void CenterDialog(platform::DialogHandle dialog) {
  const platform::Rect rect = platform::GetWindowRect(dialog);
  int screenWidth = 0;
  int screenHeight = 0;
  platform::GetScreenSize(&screenWidth, &screenHeight);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  platform::MoveWindow(dialog, (screenWidth - width) / 2, (screenHeight - height) / 2);
  platform::ListSetHorizontalExtent(dialog, kIdMessageList, 2 * rect.right);
}

void FillDriveList(platform::DialogHandle dialog) {
  gState.options.targetDrive[0] = 'A';
  int drives = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[4] = {letter, ':', '\\', '\0'};
    if (platform::GetDriveType(root) == platform::kDriveRemovable) {
      const char item[3] = {letter, ':', '\0'};
      platform::ComboAddString(dialog, kIdDriveList, item);
      ++drives;
    }
  }
  // Most machines have no diskette drive: the image can still go into a file. A /D= file named on
  // the command line is the run's target already.
  if (gState.imageOutput.imageFileName == nullptr) platform::ComboAddString(dialog, kIdDriveList, kImageFileItem);
  // The list is sorted, so the file item may stand between drives: the first drive is the default.
  int first = 0;
  char item[sizeof kImageFileItem] = {};
  while (drives > 0 && platform::ComboGetText(dialog, kIdDriveList, first, item, sizeof item) != 0 &&
         item[1] != ':') {
    ++first;
  }
  platform::ComboSetCurSel(dialog, kIdDriveList, first);
  if (drives == 0 && gState.imageOutput.imageFileName == nullptr) {
    char line[256];
    std::snprintf(line, sizeof line, "%sNo diskette drive was found: choose \"%s\" to write the image into a file.",
                  kTitlePrefix, kImageFileItem);
    AddLine(line);
  }
}

bool ImageFileItemSelected(platform::DialogHandle dialog) {
  const int selection = platform::ComboGetCurSel(dialog, kIdDriveList);
  char item[sizeof kImageFileItem + 1] = {};
  if (selection < 0 || platform::ComboGetText(dialog, kIdDriveList, selection, item, sizeof item) == 0) return false;
  return std::strcmp(item, kImageFileItem) == 0;
}

const std::string& ChosenImageFile() { return chosenImageFile; }

void ShowHelp() {
  for (uint32_t row : kMsgUsageRows) AddMessageLines(Msg(row));
}

int MainDlg(platform::DialogHandle dialog, int event, int id, intptr_t) {
  RestoreState& s = gState;
  switch (event) {
    case platform::kEventInit:
      Initialise(dialog);
      return 1;
    case platform::kEventPaint:
      DrawProgress(s.dialog.progressPercent, 100, kColourRepaint);
      return 1;
    case platform::kEventCommand:
      switch (id) {
        case kIdOk:
          Start(dialog);
          return 1;
        case kIdTestOnly:
          s.job.testOnly = 1;
          platform::EnableWindow(dialog, kIdOk, false);
          Start(dialog);
          return 1;
        case kIdEscape:
        case kIdCancel:
          Stop(dialog);
          return 1;
        case kIdQuit:
          EndPrint();
          platform::EndDialog(dialog, 0);
          return 1;
        case kIdPrintLabel:
          StartPrint(kPrintLabel);
          return 1;
        case kIdPrintData:
          StartPrint(kPrintTechnical);
          return 1;
        case kIdPrintMessage:
          StartPrint(kPrintMessage);
          return 1;
        case kIdHelp:
          ShowHelp();
          return 1;
        case kIdDriveList:
          DriveListChanged(dialog);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

}  // namespace keld
