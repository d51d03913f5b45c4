// The line walk of printing: CR LF and LF LF are one break, a lone CR or LF another, and the
// characters after the last break one more line.
#include "print/line_walk.h"

#include <cstring>

namespace keld {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Moves down one line, except on the page's last line position, where later lines print over it.
void Advance(const PageLayout& layout, int* printY) {
  if (*printY < layout.heightPixels - 2 * layout.lineHeight) *printY += layout.lineHeight;
}

}  // namespace

int CountLines(const char* text) {
  int lines = 1;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsBreak(p[0]) && p[1] != '\0' && !IsBreak(p[1])) ++lines;
  }
  return lines;
}

void PrintCopies(platform::PageDevice& device, const char* text, int copies, const PageLayout& layout, int* printY) {
  const int lines = CountLines(text);
  const size_t length = std::strlen(text);
  for (int copy = copies; copy > 0; --copy) {
    if (*printY >= layout.heightPixels - (lines + 2) * layout.lineHeight) {
      device.EndPage();
      *printY = 0;
      device.StartPage();
      device.SelectFont(layout.lineHeight, layout.averageWidth);
    }
    size_t start = 0;
    size_t k = 0;
    while (k < length) {
      if (!IsBreak(text[k])) {
        ++k;
        continue;
      }
      device.TextOut(0, *printY, text + start, k - start);
      Advance(layout, printY);
      k += IsBreak(text[k + 1]) ? 2 : 1;
      start = k;
    }
    if (start < length) {
      device.TextOut(0, *printY, text + start, length - start);
      Advance(layout, printY);
    }
    *printY += layout.lineHeight;
  }
}

}  // namespace keld
