// The line walk of printing: CR LF and LF LF are one break, a lone CR or LF another, and the
// characters after the last break one more line; each line then cut into pieces as wide as the page.
#include "print/line_walk.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace keld {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Appends `line` as the pieces it prints as, each at most `columns` characters wide.
void Wrap(std::string_view line, int columns, std::vector<std::string_view>* out) {
  while (true) {
    size_t end = 0;  // bytes of the first `columns` characters
    int counted = 0;
    size_t lastSpace = std::string_view::npos;
    while (end < line.size()) {
      if (StartsCharacter(line[end])) {
        if (counted == columns) break;
        ++counted;
      }
      if (line[end] == ' ') lastSpace = end;
      ++end;
    }
    if (end == line.size()) {
      out->push_back(line);
      return;
    }
    // Words stay whole where a space allows: the space that breaks the line is not printed.
    if (line[end] != ' ' && lastSpace != std::string_view::npos && lastSpace > 0) end = lastSpace;
    out->push_back(line.substr(0, end));
    line.remove_prefix(line[end] == ' ' ? end + 1 : end);
    if (line.empty()) return;
  }
}

std::vector<std::string_view> PrintedLines(const char* text, int columns) {
  std::vector<std::string_view> lines;
  const std::string_view all(text);
  size_t start = 0;
  size_t k = 0;
  while (k < all.size()) {
    if (!IsBreak(all[k])) {
      ++k;
      continue;
    }
    Wrap(all.substr(start, k - start), columns, &lines);
    k += k + 1 < all.size() && IsBreak(all[k + 1]) ? 2 : 1;
    start = k;
  }
  if (start < all.size()) Wrap(all.substr(start), columns, &lines);
  return lines;
}

void NewPage(platform::PageDevice& device, const PageLayout& layout, int* printY) {
  device.EndPage();
  *printY = 0;
  device.StartPage();
  device.SelectFont(layout.lineHeight, layout.averageWidth);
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
  const int columns = layout.averageWidth > 0 && layout.widthPixels >= layout.averageWidth
                          ? layout.widthPixels / layout.averageWidth
                          : 1;
  const std::vector<std::string_view> lines = PrintedLines(text, columns);
  const int64_t needed = (static_cast<int64_t>(lines.size()) + 2) * layout.lineHeight;
  for (int copy = copies; copy > 0; --copy) {
    // A page that holds nothing yet is never given up: that would only eject a blank sheet.
    if (*printY > 0 && *printY >= layout.heightPixels - needed) NewPage(device, layout, printY);
    for (const std::string_view& line : lines) {
      if (*printY > 0 && *printY + layout.lineHeight > layout.heightPixels) NewPage(device, layout, printY);
      device.TextOut(0, *printY, line.data(), line.size());
      *printY += layout.lineHeight;
    }
    *printY += layout.lineHeight;
  }
}

}  // namespace keld
