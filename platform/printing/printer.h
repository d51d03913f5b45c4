// The printer seam: the print dialog (destinations, the file port, copies) and a paged text device
// that collects a document and hands it to the print system when it is finished.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/hosts/dialog.h"

namespace platform {

// A place the print dialog offers. `port` is where its output goes; the file port's starts with
// "FILE", no printer's does.
struct PrintDestination {
  std::string name;
  std::string port;
  bool isDefault = false;
};

// The name and port of the destination that writes into a file named by the user.
constexpr const char* kPrintToFileName = "Print to file";
constexpr const char* kFilePort = "FILE:";
// Whether a port writes into a file rather than to a printer.
inline bool IsFilePort(const std::string& port) { return port.rfind("FILE", 0) == 0; }

// The printable area of the destination's default medium, inside its hardware margins.
struct PageMetrics {
  int widthPixels = 0;
  int heightPixels = 0;
  int widthMm = 0;
  int heightMm = 0;
};

// A document on one printer, in device pixels from the top left corner of the printable area.
// Nothing reaches the printer before EndDoc; a device deleted without EndDoc prints nothing.
class PageDevice {
 public:
  virtual ~PageDevice() = default;
  virtual PageMetrics Metrics() const = 0;
  // Selects the bold fixed-pitch face with this cell height and average character width.
  virtual void SelectFont(int cellHeight, int averageWidth) = 0;
  virtual void StartDoc(const char* name) = 0;
  virtual void StartPage() = 0;
  // Text in UTF-8; (x, y) is the top left corner of the first character's cell.
  virtual void TextOut(int x, int y, const char* text, size_t length) = 0;
  virtual void EndPage() = 0;
  // Submits the document as one job. False when the print system refused it; `error` says why.
  virtual bool EndDoc(std::string* error) = 0;
};

// The print system behind the dialog.
class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  // The printers the system offers, its default first; empty when no print server answers.
  virtual std::vector<PrintDestination> Destinations() = 0;
  // A device for printing on `destination`, or null with the reason in `error`.
  virtual PageDevice* OpenDevice(const PrintDestination& destination, std::string* error) = 0;
  // Why no printer can be offered at all (the print libraries are missing); empty when they are
  // there, whether or not a server answers.
  virtual std::string Unavailable() const { return {}; }
  // Why the last call of Destinations() found no printer (no print server answers, or it has no
  // printers), in words for the print dialog.
  virtual std::string WhyNoPrinters() const { return "the print system offers no printer"; }
};

// The print system chosen once per process; tests put in their own (null returns to the chosen one).
PrintSystem& CurrentPrintSystem();
void SetPrintSystemForTesting(PrintSystem* system);
// The backend on the system's print service (libcups, cairo, fontconfig).
PrintSystem* CreateCupsPrintSystem();

// The print dialog's record: what goes in before it is shown, what the user chose.
struct PrintDlgRecord {
  DialogHandle owner = nullptr;
  int copies = 1;                  // in and out
  PrintDestination destination;    // out
  PageDevice* device = nullptr;    // out: the chosen printer's device; null for the file port
  std::string error;               // out: why the chosen printer cannot be used
};

// Shows the print dialog over record->owner: the print system's destinations and the file port,
// and the number of copies. 1 when the user chose OK and the destination can be used (device set
// unless it is the file port); 0 when the user cancelled, or with `error` set when the chosen
// printer cannot be opened. Callable from any thread; the dialog runs on the dialog thread.
int PrintDlg(PrintDlgRecord* record);

// The print dialog's template and control ids, the platform's own.
constexpr int kPrintDialogResource = 1538;
constexpr int kPrintDestinationList = 1139;
constexpr int kPrintCopies = 1154;
constexpr int kPrintNote = 1094;  // why only the file port is offered, when that is so
constexpr int kPrintOk = 1;
constexpr int kPrintCancel = 2;

}  // namespace platform
