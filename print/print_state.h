// The print state: one instance for the program, shared by the print requests and EndPrint, which
// take turns at it (print_text.cpp), so its plain fields are never touched by two threads at once.
#pragma once

#include <cstdint>

#include "platform/printing/printer.h"

namespace keld {

constexpr size_t kPrintFileNameBytes = 256;

struct PrintState {
  uint8_t printRequest = 0;                 // 1 label, 2 technical data, 3 message to the user
  platform::PrintDlgRecord* setup = nullptr;  // the print dialog's record, kept while a document is open
  int dialogResult = 0;                     // of the last print dialog shown; 1 is OK
  platform::PageDevice* printerDC = nullptr;  // the open document's printer
  int printDocOpen = 0;
  int printY = 0;                           // device pixels from the top of the printable area
  int lineHeight = 0;                       // device pixels of 3.2 mm
  char printFileName[kPrintFileNameBytes] = {};  // as typed, the bytes the file system takes
};

extern PrintState gPrint;

}  // namespace keld
