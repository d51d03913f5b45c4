// The walk of a text over the printer's pages: its lines, its breaks, the page-full check, the
// wrapping of lines wider than the page.
#pragma once

#include "platform/printing/printer.h"

namespace keld {

// Lines of a text as written: 1, plus 1 for every line-break character (CR or LF) followed by a
// character that is neither a line break nor the end.
int CountLines(const char* text);

struct PageLayout {
  int widthPixels;    // printable width
  int heightPixels;   // printable height
  int lineHeight;
  int averageWidth;   // of the print font, which is fixed-pitch: every character's advance
};

// Prints `copies` copies of `text` (UTF-8) from *printY down, each followed by one empty line. A
// copy that would not fit below what the page already holds, with two lines to spare, starts on a
// new page; within a copy a new page starts exactly when the next line would not fit, and a line
// wider than the page is wrapped (after its last space that fits, or else after the last character
// that fits).
void PrintCopies(platform::PageDevice& device, const char* text, int copies, const PageLayout& layout, int* printY);

}  // namespace keld
