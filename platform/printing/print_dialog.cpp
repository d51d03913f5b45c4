// The print dialog: the print system's destinations with the file port after them, and the number
// of copies. It stands where the system's common print dialog stood, so its template and texts
// are the platform's own.
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/dialog_host.h"
#include "platform/printing/printer.h"

namespace platform {

namespace {

constexpr int kMaxCopies = 999;
constexpr int kIdPrinterCaption = 1093;
constexpr int kIdCopiesCaption = 1092;

const ControlTemplate kControls[] = {
    {kIdPrinterCaption, ControlKind::kStatic, 8, 10, 40, 8, 0, false},
    {kPrintDestinationList, ControlKind::kDropDownList, 50, 8, 150, 80, 0, false},
    {kIdCopiesCaption, ControlKind::kStatic, 8, 30, 40, 8, 0, false},
    {kPrintCopies, ControlKind::kSpinner, 50, 28, 40, 12, 0, false},
    {kPrintOk, ControlKind::kDefaultButton, 96, 52, 50, 14, 0, false},
    {kPrintCancel, ControlKind::kButton, 150, 52, 50, 14, 0, false},
    {kPrintNote, ControlKind::kStatic, 8, 72, 192, 16, 0, false},
};

const DialogTemplate kTemplate = {kPrintDialogResource, "Print", 30, 30, 208, 92, "Helv", 8, false, true,
                                  kControls, std::size(kControls)};

struct Choice {
  std::vector<PrintDestination> destinations;
  std::string note;
  int selection = 0;
  int copies = 1;
};

// The choice of the open print dialog (one at a time: print requests take turns); commands carry
// no parameter of the dialog's.
Choice* openChoice = nullptr;

// The number of copies typed, or 0 when it is not a whole number from 1 to kMaxCopies.
int CopiesTyped(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) return 0;
  const std::string digits = text.substr(first, last - first + 1);
  if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int copies = std::stoi(digits);
  return copies >= 1 && copies <= kMaxCopies ? copies : 0;
}

int PrintDlgProc(DialogHandle dialog, int event, int id, intptr_t param) {
  if (event == kEventInit) openChoice = reinterpret_cast<Choice*>(param);
  Choice* choice = openChoice;
  if (choice == nullptr) return 0;
  if (event == kEventInit) {
    SetDlgItemText(dialog, kIdPrinterCaption, "Printer:");
    SetDlgItemText(dialog, kIdCopiesCaption, "Copies:");
    SetDlgItemText(dialog, kPrintOk, "OK");
    SetDlgItemText(dialog, kPrintCancel, "Cancel");
    SetDlgItemText(dialog, kPrintNote, choice->note.c_str());
    // The destinations keep their order (default first, the file port last): the model is filled
    // directly rather than through the sorted drop-down calls.
    ControlState* list = dialog->Find(kPrintDestinationList);
    for (const PrintDestination& d : choice->destinations) list->items.push_back(d.name);
    list->selection = 0;
    CurrentHost().ControlChanged(*dialog, *list);
    SetDlgItemText(dialog, kPrintCopies, std::to_string(choice->copies).c_str());
    return 1;
  }
  if (event != kEventCommand) return 0;
  if (id == kPrintOk) {
    ControlState* list = dialog->Find(kPrintDestinationList);
    const int count = static_cast<int>(choice->destinations.size());
    choice->selection = list->selection >= 0 && list->selection < count ? list->selection : 0;
    const int copies = CopiesTyped(dialog->Find(kPrintCopies)->text);
    if (copies == 0) {
      // Cut or clamped, the count would print another number of copies than the one asked for.
      MessageBox(dialog, "The number of copies must be a whole number from 1 to 999.", kBoxTitle, kIconStop);
      return 1;
    }
    choice->copies = copies;
    EndDialog(dialog, 1);
    return 1;
  }
  if (id == kPrintCancel) {
    EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}

}  // namespace

int PrintDlg(PrintDlgRecord* record) {
  record->device = nullptr;
  record->error.clear();
  auto choice = std::make_unique<Choice>();
  // Asked before the dialog opens: a slow print server holds up the print thread, not the dialog.
  choice->destinations = CurrentPrintSystem().Destinations();
  choice->note = CurrentPrintSystem().Unavailable();
  if (choice->destinations.empty() && choice->note.empty()) {
    // Offering only the file port without a word would look like a fault of the program.
    choice->note = "Only printing into a file: " + CurrentPrintSystem().WhyNoPrinters() + ".";
  }
  choice->destinations.push_back(PrintDestination{kPrintToFileName, kFilePort, false});
  choice->copies = record->copies < 1 ? 1 : record->copies;
  if (DialogBoxParam(kTemplate, record->owner, PrintDlgProc, reinterpret_cast<intptr_t>(choice.get())) != 1) {
    return 0;
  }
  record->destination = choice->destinations[static_cast<size_t>(choice->selection)];
  record->copies = choice->copies;
  if (IsFilePort(record->destination.port)) return 1;
  record->device = CurrentPrintSystem().OpenDevice(record->destination, &record->error);
  return record->device != nullptr ? 1 : 0;
}

}  // namespace platform
