// The console's terminal on Windows: a console input handle (GetConsoleMode succeeds on it),
// ENABLE_ECHO_INPUT for echo, FlushConsoleInputBuffer for what was typed ahead.
#include "platform/hosts/console_terminal.h"

#include <io.h>

#include "platform/os/windows_api.h"

namespace platform {
namespace {

HANDLE HandleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

}  // namespace

bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return _isatty(_fileno(stream)) != 0 || GetConsoleMode(HandleOf(stream), &mode) != 0;
}

EchoToken EchoOff(std::FILE* input) {
  EchoToken token;
  DWORD mode = 0;
  HANDLE h = HandleOf(input);
  if (!GetConsoleMode(h, &mode)) return token;
  SetConsoleMode(h, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  token.saved[0] = mode;
  token.changed = true;
  return token;
}

void RestoreEcho(std::FILE* input, const EchoToken& token) {
  if (token.changed) SetConsoleMode(HandleOf(input), static_cast<DWORD>(token.saved[0]));
}

void DropTypedAhead(std::FILE* input) { FlushConsoleInputBuffer(HandleOf(input)); }

}  // namespace platform
