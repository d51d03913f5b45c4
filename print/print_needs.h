// What a print request needs from the dialogs, which live above printing: the name of a file to
// print into, a box that tells of a failure, and a wait that keeps the dialogs going. The dialog
// layer (ui/) implements it.
#pragma once

namespace keld {

// Asks, over the main dialog, for the name of the file to print into (into gPrint.printFileName,
// as typed); false when the user cancelled or no dialog can ask.
bool AskPrintFileName();
// A message box with the stop icon over the main dialog; `text` in code page 437.
void ShowPrintFailure(const char* text);
// Waits until done() holds while the dialogs' calls from other threads are carried out; false at
// once when it cannot wait (see platform::WaitServingDialogs). A thread that makes done() true
// ends its work afterwards (ReportWorkEnds), which has the question asked again.
bool WaitForPrintTurn(bool (*done)());

}  // namespace keld
