// Printing the label, the message to the user and the technical data on a printer or into a file.
#pragma once

#include <cstdint>

namespace keld {

constexpr uint8_t kPrintLabel = 1;
constexpr uint8_t kPrintTechnical = 2;
constexpr uint8_t kPrintMessage = 3;

// Starts one print request on a thread of its own and returns 0 at once. Requests take turns with
// each other and with EndPrint, in the order they were made.
int StartPrint(uint8_t request);
// The body of a print request's thread.
void PrintText(uint8_t request);
// Finishes the open printer document, if any, and hands it on to be sent to the printer by a thread
// of its own (never waiting for the print server); waits for the requests made before it. Called
// on start, Test only, stop and Quit.
void EndPrint();
// At the end of the program: waits for every request, finishes what is still open and waits until
// every document has been sent or given up.
void FinishPrinting();

}  // namespace keld
