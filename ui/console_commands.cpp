// What each word typed on the console does in which dialog.
#include "ui/console_commands.h"

#include <iterator>

#include "platform/printer.h"
#include "ui/control_ids.h"

namespace keld {

namespace {

using platform::CommandAction;
using platform::kOpensDialog;
using platform::kSecret;

constexpr platform::CommandWord kWords[] = {
    {"ok", CommandAction::kPress, kMainDialogId, kIdOk, 0},
    // OK of the print dialog may open the print-to-file dialog from the print thread.
    {"ok", CommandAction::kPress, platform::kPrintDialogResource, platform::kPrintOk, kOpensDialog},
    {"ok", CommandAction::kPress, kPrintFileDialogId, kIdPrintFileOk, 0},
    {"test", CommandAction::kPress, kMainDialogId, kIdTestOnly, 0},
    {"cancel", CommandAction::kEscape, 0, 0, 0},
    {"esc", CommandAction::kEscape, 0, 0, 0},
    {"quit", CommandAction::kPress, kMainDialogId, kIdQuit, 0},
    {"help", CommandAction::kPress, kMainDialogId, kIdHelp, 0},
    {"drive", CommandAction::kSelect, kMainDialogId, kIdDriveList, 0},
    {"drives", CommandAction::kListDrives, kMainDialogId, kIdDriveList, 0},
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

constexpr platform::ConsoleVocabulary kVocabulary = {
    kWords, std::size(kWords), kIdMessageList, kYesNoDialogId, {kIdFirstText, kIdSecondText}, kIdNo,
    kMainDialogId, kIdQuit};

}  // namespace

const platform::ConsoleVocabulary& ConsoleCommands() { return kVocabulary; }

}  // namespace keld
