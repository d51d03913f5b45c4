// StartPrint, PrintText and EndPrint: one printer document open across requests, print-to-file
// requests complete in themselves.
//
// Turns: every request and every EndPrint takes a ticket when it is made (on the dialog thread)
// and waits for its turn, so two quick presses print one after the other in the order pressed,
// and a start, stop or Quit finishes the document only after the requests made before it. A print
// thread's turn may need the dialog thread (its dialogs, message lines), so EndPrint waits while
// serving the dialogs; when it is called from inside such a dialog (a command posted while it is
// open), it cannot wait, and the request that holds the turn finishes the document itself.
// Each request, and the sending of the finished documents, is work that may still change the
// dialogs: it is reported from its start to the end of its thread, and that end is also what
// has a waiting EndPrint or FinishPrinting look at the turns again.
#include "print/print_text.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "core/job_report.h"
#include "core/restore_state.h"
#include "platform/os/append_file.h"
#include "platform/os/codepage.h"
#include "platform/os/sync.h"
#include "print/line_walk.h"
#include "print/print_needs.h"
#include "print/print_state.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"

namespace keld {

PrintState gPrint;

namespace {

constexpr uint32_t kPrintStackBytes = 24576;
constexpr const char* kDocumentName = "KELD";
// The character cell of the printed texts, in tenths of a millimetre: 3.2 mm high, 1.6 mm wide,
// the size of the printer font the texts were laid out for.
constexpr int64_t kCellHeightTenthsMm = 32;
constexpr int64_t kCellWidthTenthsMm = 16;
constexpr int64_t kTenthsPerMm = 10;

std::mutex turnMutex;
std::condition_variable turnSignal;
uint64_t nextTicket = 0;
uint64_t serving = 0;
std::deque<std::pair<uint64_t, uint8_t>> waitingRequests;
std::set<uint64_t> passedOver;  // turns of EndPrint calls that could not wait for them
bool endPending = false;      // an EndPrint that could not wait for the turn
bool endingOnDialog = false;  // an EndPrint is waiting on the dialog thread
uint64_t endTicket = 0;

uint64_t TakeTicket() {
  std::lock_guard<std::mutex> lock(turnMutex);
  return nextTicket++;
}

void PassTurn() {
  std::lock_guard<std::mutex> lock(turnMutex);
  ++serving;
  while (passedOver.erase(serving) != 0) ++serving;
  turnSignal.notify_all();
}

bool EndTicketsTurn() {
  std::lock_guard<std::mutex> lock(turnMutex);
  return serving == endTicket;
}

bool AllServed() {
  std::lock_guard<std::mutex> lock(turnMutex);
  return serving == nextTicket;
}

// A line in the message list; `detail` comes from the system, in UTF-8.
void Report(const char* what, const std::string& name, const std::string& detail) {
  std::string line = std::string(kTitlePrefix) + what + " " + name;
  if (!detail.empty()) line += ": " + detail;
  ReportLine(platform::Utf8ToOem(line).c_str());
}

void ReleaseSetup() {
  delete gPrint.setup;
  gPrint.setup = nullptr;
}

// Documents on their way to the print system, sent one after the other, in the order finished,
// by a thread of their own: a print server that is slow or hung holds neither the dialog nor the
// write that OK starts.
struct Submission {
  platform::PageDevice* device;
  std::string printer;
};
std::mutex submitMutex;
std::deque<Submission> submissions;
bool submitting = false;  // a submission thread is running

// The libraries the submission calls (cairo finishing the PDF, libcups) need more stack than the
// print requests' own threads.
constexpr uint32_t kSubmitStackBytes = 262144;

void SubmitOne(const Submission& s) {
  std::string error;
  if (!s.device->EndDoc(&error)) {
    // A document the print system refused has not been printed, and the user must know.
    Report("The printer did not take the document:", s.printer, error);
    const std::string box = "The document was not printed on " + s.printer + ": " + error;
    ShowPrintFailure(platform::Utf8ToOem(box).c_str());
  }
  delete s.device;
}

void SubmitThread() {
  while (true) {
    Submission next{};
    {
      std::lock_guard<std::mutex> lock(submitMutex);
      if (submissions.empty()) {
        submitting = false;
        break;
      }
      next = std::move(submissions.front());
      submissions.pop_front();
    }
    SubmitOne(next);
  }
  ReportWorkEnds();
}

void Submit(platform::PageDevice* device, const std::string& printer) {
  {
    std::lock_guard<std::mutex> lock(submitMutex);
    submissions.push_back(Submission{device, printer});
    if (submitting) return;
    submitting = true;
    ReportWorkBegins();
    if (platform::StartThread(SubmitThread, kSubmitStackBytes)) return;
    submitting = false;
    submissions.pop_back();
    ReportWorkEnds();
  }
  // No thread for it: sent here, rather than lost.
  SubmitOne(Submission{device, printer});
}

bool NothingToSubmit() {
  std::lock_guard<std::mutex> lock(submitMutex);
  return !submitting && submissions.empty();
}

// Finishes the open document and hands it on to be sent to the printer (with the turn held).
void EndDocument() {
  PrintState& p = gPrint;
  if (p.printDocOpen != 1) return;
  p.printerDC->EndPage();
  p.printDocOpen = 0;
  const std::string name = p.setup != nullptr ? p.setup->destination.name : std::string();
  Submit(p.printerDC, name);
  p.printerDC = nullptr;
  ReleaseSetup();
}

// The text of a request as the dialog shows it.
bool TextOf(uint8_t request, std::string* text) {
  const TextTable& t = gState.parser.textTable;
  uint32_t entry = 0;
  switch (request) {
    case kPrintLabel: entry = kLabelRow; break;
    case kPrintMessage: entry = kMessageToUserRow; break;
    case kPrintTechnical: entry = kTechnicalDataRow; break;
    default: return false;
  }
  if (t.entries == nullptr || entry >= t.count || t.entries[entry][0] == '\0') return false;
  *text = platform::OemToUtf8(t.entries[entry]);
  return true;
}

void PrintToFile(const std::string& text, int copies) {
  PrintState& p = gPrint;
  if (!AskPrintFileName()) return;
  // Opened by the bytes typed; only the messages spell it in the program's code page.
  const std::string name = p.printFileName;
  std::FILE* file = platform::OpenForAppend(name.c_str());
  if (file == nullptr) {
    // Formatted into a buffer of its own: messageBuffer belongs to the restore job's thread.
    char message[512];
    FormatMessage(message, sizeof message, kMsgCannotOpen, "s", platform::Utf8ToOem(name).c_str());
    ShowPrintFailure(message);
    return;
  }
  int error = 0;
  errno = 0;
  for (int copy = 0; copy < copies && error == 0; ++copy) {
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fwrite("\r\n", 1, 2, file) != 2) {
      error = errno != 0 ? errno : EIO;
    }
  }
  if (error == 0 && std::fflush(file) != 0) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) {
    // Waited for, so that the user learns of it even when Quit or OK follows at once: a line only
    // posted to the list could go with the closing dialog.
    Report("Writing failed:", name, std::strerror(error));
    const std::string box = "The text was not written whole into " + name + ": " + std::strerror(error);
    ShowPrintFailure(platform::Utf8ToOem(box).c_str());
  }
}

void PrintOnPrinter(const std::string& text, int copies) {
  PrintState& p = gPrint;
  const platform::PageMetrics m = p.printerDC->Metrics();
  if (m.heightMm <= 0 || m.widthMm <= 0 || m.heightPixels <= 0) {
    Report("Cannot print on", p.setup->destination.name, "its paper has no printable area");
    return;
  }
  p.lineHeight = static_cast<int>(m.heightPixels * kCellHeightTenthsMm / (kTenthsPerMm * m.heightMm));
  const int averageWidth = static_cast<int>(m.widthPixels * kCellWidthTenthsMm / (kTenthsPerMm * m.widthMm));
  if (p.lineHeight < 1) p.lineHeight = 1;
  if (m.heightPixels < p.lineHeight || m.widthPixels < averageWidth) {
    Report("Cannot print on", p.setup->destination.name, "its paper is smaller than one line of text");
    return;
  }
  if (p.printDocOpen == 0) {
    p.printY = 0;
    p.printerDC->StartDoc(kDocumentName);
    p.printerDC->StartPage();
    p.printDocOpen = 1;
  }
  p.printerDC->SelectFont(p.lineHeight, averageWidth);
  PrintCopies(*p.printerDC, text.c_str(), copies, PageLayout{m.widthPixels, m.heightPixels, p.lineHeight, averageWidth}, &p.printY);
}

void PrintThread() {
  uint64_t ticket = 0;
  uint8_t request = 0;
  {
    std::unique_lock<std::mutex> lock(turnMutex);
    ticket = waitingRequests.front().first;
    request = waitingRequests.front().second;
    waitingRequests.pop_front();
    turnSignal.wait(lock, [ticket] { return serving == ticket; });
  }
  PrintText(request);
  bool end = false;
  {
    std::lock_guard<std::mutex> lock(turnMutex);
    end = endPending;
    endPending = false;
  }
  if (end) EndDocument();
  PassTurn();
  ReportWorkEnds();
}

}  // namespace

int StartPrint(uint8_t request) {
  gPrint.printRequest = request;
  {
    std::lock_guard<std::mutex> lock(turnMutex);
    waitingRequests.emplace_back(nextTicket++, request);
  }
  ReportWorkBegins();
  if (!platform::StartThread(PrintThread, kPrintStackBytes)) {
    // No thread for it: the request is dropped, and its turn with it.
    {
      std::lock_guard<std::mutex> lock(turnMutex);
      waitingRequests.pop_back();
      --nextTicket;
    }
    ReportWorkEnds();
  }
  return 0;
}

void PrintText(uint8_t request) {
  PrintState& p = gPrint;
  std::string text;
  if (!TextOf(request, &text)) return;  // no text (yet): nothing to print
  if (p.printerDC == nullptr) {
    p.printDocOpen = 0;
    if (p.setup == nullptr) p.setup = new platform::PrintDlgRecord();
    p.setup->owner = gState.dialog.dialogWindow.load();
    p.setup->copies = 1;
    p.dialogResult = platform::PrintDlg(p.setup);
    if (p.dialogResult != 1 && !p.setup->error.empty()) {
      Report("Cannot print on", p.setup->destination.name, p.setup->error);
    }
  }
  if (p.dialogResult != 1) return;
  const int copies = p.setup->copies;
  p.setup->copies = 1;
  if (platform::IsFilePort(p.setup->destination.port)) {
    p.printDocOpen = 0;
    PrintToFile(text, copies);
  } else {
    p.printerDC = p.setup->device;
    PrintOnPrinter(text, copies);
  }
  if (p.printDocOpen == 0) {
    delete p.printerDC;
    p.printerDC = nullptr;
    ReleaseSetup();
  }
}

void EndPrint() {
  if (endingOnDialog) return;  // an EndPrint below this one on the dialog thread finishes it
  endingOnDialog = true;
  endTicket = TakeTicket();
  bool ours = WaitForPrintTurn(EndTicketsTurn);
  if (!ours) {
    std::lock_guard<std::mutex> lock(turnMutex);
    ours = serving == endTicket;
    if (!ours) {
      // A request's dialog waits below this call: that request finishes the document when done.
      passedOver.insert(endTicket);
      endPending = true;
    }
  }
  if (ours) {
    EndDocument();
    PassTurn();
  }
  endingOnDialog = false;
}

void FinishPrinting() {
  WaitForPrintTurn(AllServed);
  {
    std::lock_guard<std::mutex> lock(turnMutex);
    endPending = false;
  }
  EndDocument();
  // The documents still on their way are sent before the program ends (a hung server is given up
  // after the print system's time limit).
  WaitForPrintTurn(NothingToSubmit);
}

}  // namespace keld
