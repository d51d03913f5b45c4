// Looking up rows of the message table, and formatting the rows that are printf formats without
// ever handing the formatter a format whose conversions differ from the arguments.
#include "records/message_catalogue.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/restore_state.h"

namespace keld {

char* Msg(uint32_t row) {
  const TextTable& table = gState.parser.messageTable;
  if (table.entries != nullptr && row < table.count && table.entries[row] != nullptr) {
    return table.entries[row];
  }
  // Standard texts are never written through this pointer: callers only change payload rows.
  return const_cast<char*>(StandardMessage(row));
}

bool FormatMatches(const char* format, const char* signature) {
  if (format == nullptr || signature == nullptr) return false;
  const char* expected = signature;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    int width = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      width = width * 10 + (*p - '0');
      if (width > 255) return false;
      ++p;
    }
    if (*p == '.') {
      ++p;
      int precision = 0;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        precision = precision * 10 + (*p - '0');
        if (precision > 255) return false;
        ++p;
      }
    }
    int longs = 0;
    while (*p == 'h') ++p;
    while (*p == 'l') {
      ++longs;
      ++p;
    }
    char cls;
    if (*p == 's') {
      cls = longs == 0 ? 's' : '?';
    } else if (std::strchr("cdiuoxX", *p) != nullptr && *p != '\0') {
      cls = longs == 0 ? 'i' : longs == 1 && *p != 'c' ? 'l' : '?';
    } else {
      return false;  // %n, %p, floating point, '*', a cut conversion: none is ever passed safely
    }
    if (*expected != cls) return false;
    ++expected;
  }
  return *expected == '\0';
}

char* FormatMessage(char* out, size_t capacity, uint32_t row, const char* signature, ...) {
  if (capacity == 0) return out;
  const char* format = Msg(row);
  if (!FormatMatches(format, signature)) format = StandardMessage(row);
  va_list args;
  va_start(args, signature);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::vsnprintf(out, capacity, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0) out[0] = '\0';
  return out;
}

}  // namespace keld
