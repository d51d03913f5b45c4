// What each word typed on the console does in which dialog, and what each dialog waits for.
#include "ui/console_commands.h"

#include <cctype>
#include <iterator>
#include <string>

#include "core/restore_state.h"
#include "platform/hosts/dialog.h"
#include "platform/printing/printer.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace keld {

namespace {

using platform::CommandAction;
using platform::kOpensDialog;
using platform::kSecret;

// A word may have several entries, one for each dialog it acts in. "ok" presses the main dialog's
// OK, the print dialog's OK and the print-to-file dialog's OK. "cancel" and "esc" each have two
// entries: a main-dialog entry that presses Cancel with kStop, and a kEscape entry with dialog and
// control 0. "drive" and "image" both act on the drive list, one selecting an item and the other
// naming a file.
constexpr platform::CommandWord kWords[] = {
    {"ok", CommandAction::kPress, kMainDialogId, kIdOk, 0},
    // OK of the print dialog may open the print-to-file dialog from the print thread.
    {"ok", CommandAction::kPress, platform::kPrintDialogResource, platform::kPrintOk, kOpensDialog},
    {"ok", CommandAction::kPress, kPrintFileDialogId, kIdPrintFileOk, 0},
    {"test", CommandAction::kPress, kMainDialogId, kIdTestOnly, 0},
    // In the main dialog a stop is the Cancel button's: there is nothing to stop while it is disabled.
    {"cancel", CommandAction::kPress, kMainDialogId, kIdCancel, platform::kStop},
    {"esc", CommandAction::kPress, kMainDialogId, kIdCancel, platform::kStop},
    {"cancel", CommandAction::kEscape, 0, 0, 0},
    {"esc", CommandAction::kEscape, 0, 0, 0},
    {"quit", CommandAction::kPress, kMainDialogId, kIdQuit, 0},
    {"help", CommandAction::kPress, kMainDialogId, kIdHelp, 0},
    {"drive", CommandAction::kSelect, kMainDialogId, kIdDriveList, 0},
    {"image", CommandAction::kNameFile, kMainDialogId, kIdDriveList, 0},
    {"drives", CommandAction::kListDrives, 0, kIdDriveList, 0},
    {"yes", CommandAction::kPress, kYesNoDialogId, kIdYes, 0},
    {"no", CommandAction::kPress, kYesNoDialogId, kIdNo, 0},
    {"password", CommandAction::kType, kMainDialogId, kIdPassword, kSecret},
    {"print label", CommandAction::kPress, kMainDialogId, kIdPrintLabel, kOpensDialog},
    {"print message", CommandAction::kPress, kMainDialogId, kIdPrintMessage, kOpensDialog},
    {"print data", CommandAction::kPress, kMainDialogId, kIdPrintData, kOpensDialog},
    {"printer", CommandAction::kChoose, platform::kPrintDialogResource, platform::kPrintDestinationList, 0},
    {"copies", CommandAction::kNumber, platform::kPrintDialogResource, platform::kPrintCopies, 0},
    {"name", CommandAction::kType, kPrintFileDialogId, kIdPrintFileName, 0},
};

// A control counts only when it is both enabled and visible; the password field, for one, stays
// hidden until PasswordNeeded shows it.
bool Usable(platform::DialogHandle dialog, int id) {
  return platform::IsWindowEnabled(dialog, id) && platform::IsWindowVisible(dialog, id);
}

// The main dialog's state in one sentence, so that a terminal user knows what to type next.
std::string MainWaitsFor() {
  const RestoreState& s = gState;
  platform::DialogHandle dialog = s.dialog.dialogWindow.load();
  // This check comes first, so a closed run is reported whatever the other flags still hold.
  if (s.job.runClosed) return "The run has ended: type quit (or end the input) to leave";
  if (s.job.jobRunning) return "Working: type cancel to stop";
  // OK or Test only become usable once GoAheadNeeded enables them. The sentence then names the
  // target in this order: a /D= image file, then the drive list's image file item, then a drive
  // letter.
  if (Usable(dialog, kIdOk) || Usable(dialog, kIdTestOnly)) {
    std::string sentence;
    if (s.imageOutput.imageFileName != nullptr) {
      sentence = std::string("Type ok to convert the image into ") + s.imageOutput.imageFileName + ", test, or quit";
    } else if (s.options.driveFromCommandLine == 0 && ImageFileItemSelected(dialog)) {
      sentence = ChosenImageFile().empty()
                     ? std::string("Type image FILE to write the image into a file, drive X: for a diskette, test, or quit")
                     : "Type ok to write the image into " + ChosenImageFile() + ", image FILE for another, test, or quit";
    } else {
      // The letter starts as the stored target. When the drive list is shown, the first character
      // of its selected item replaces it: a selected "B:" gives 'B', and with no selection the
      // default 'A' set by FillDriveList stays.
      char letter = s.options.targetDrive[0];
      if (s.options.driveFromCommandLine == 0) {
        char item[8] = {};
        const int selection = platform::ComboGetCurSel(dialog, kIdDriveList);
        if (selection >= 0 && platform::ComboGetText(dialog, kIdDriveList, selection, item, sizeof item) != 0) {
          letter = item[0];
        }
      }
      // A letter of 0, meaning an empty target, is shown as "?".
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
      sentence = std::string("Put a diskette in drive ") + (upper != 0 ? std::string(1, upper) : std::string("?")) +
                 ": and type ok (the diskette will be ERASED), test, or quit";
    }
    // The hint appears only for a protected image whose password field PasswordNeeded has shown.
    if (s.parser.passwordProtected && Usable(dialog, kIdPassword)) sentence += "; type password TEXT first";
    return sentence;
  }
  // This is reached only when neither OK nor Test only is usable, so a stopped run is reported
  // once the go-ahead buttons are gone.
  if (s.job.cancelled) return "The run was stopped: type quit (or end the input) to leave";
  // Still reading the texts: the prompt comes once there is something to choose.
  if (!s.job.goAheadGiven && platform::WorkUnderWay()) return {};
  return "Type quit (or end the input) to leave";
}

std::string QuestionWaitsFor() { return "Answer the question: yes or no"; }
std::string PrintWaitsFor() {
  return "Choose where to print: printer N, printer NAME or printer file, and copies N; then ok, or cancel";
}
std::string PrintFileWaitsFor() { return "Name the file to print into: name FILE, then ok, or cancel"; }

// Each dialog the console knows is paired with the function that says what it waits for; the main
// dialog's sentence depends on the run's state, and the others are fixed.
constexpr platform::ConsoleDialog kDialogs[] = {
    {kMainDialogId, "", MainWaitsFor},
    {kYesNoDialogId, "question", QuestionWaitsFor},
    {platform::kPrintDialogResource, "print", PrintWaitsFor},
    {kPrintFileDialogId, "print to file", PrintFileWaitsFor},
};

// std::size keeps both counts in step with their tables, so an entry added to kWords or kDialogs
// needs no other change here.
constexpr platform::ConsoleVocabulary kVocabulary = {
    kWords, std::size(kWords), kIdMessageList, kYesNoDialogId, {kIdFirstText, kIdSecondText}, kIdNo,
    kMainDialogId, kIdQuit, kDialogs, std::size(kDialogs), kImageFileItem};

}  // namespace

// This returns a reference to a namespace-scope constant, so the pointer Initialise hands to
// SetConsoleVocabulary stays valid for the whole run.
const platform::ConsoleVocabulary& ConsoleCommands() { return kVocabulary; }

}  // namespace keld
