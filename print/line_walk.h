// The walk of a text over the printer's pages: its lines, its breaks, the page-full check.
#pragma once

#include "platform/printer.h"

namespace keld {

// Lines of a text for the page-full check: 1, plus 1 for every line-break character (CR or LF)
// followed by a character that is neither a line break nor the end.
int CountLines(const char* text);

struct PageLayout {
  int heightPixels;   // printable height
  int lineHeight;
  int averageWidth;   // of the print font
};

// Prints `copies` copies of `text` from *printY down, each checked against the end of the page
// before its first line and followed by one empty line.
void PrintCopies(platform::PageDevice& device, const char* text, int copies, const PageLayout& layout, int* printY);

}  // namespace keld
