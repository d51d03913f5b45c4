// The standard streams (Windows). Uses: GetStdHandle, AttachConsole, _setmode, _dup, _dup2,
// _isatty, GetFileInformationByHandle.
//
// keld.exe belongs to the windows subsystem: started from Explorer it has no standard handles at
// all, and from a command prompt only those the prompt redirected. A stream that has none is
// given the console of the command prompt that started the program, when there is one, and the
// null device otherwise, so that a console run from cmd.exe shows its lines there. All three
// pass bytes as they are: the lines are UTF-8 with line feeds, as on Linux, and an image written
// to standard output must not gain a carriage return before every 0Ah.
#include "platform/os/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

namespace platform {
namespace {

bool Usable(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void EnsureStandardStreams() {
  const bool in = Usable(STD_INPUT_HANDLE), out = Usable(STD_OUTPUT_HANDLE), err = Usable(STD_ERROR_HANDLE);
  const bool console = (!in || !out || !err) && AttachConsole(ATTACH_PARENT_PROCESS);
  struct Stream {
    bool usable;
    std::FILE* file;
    const char* consoleName;
    const char* mode;
  } streams[] = {{in, stdin, "CONIN$", "r"}, {out, stdout, "CONOUT$", "w"}, {err, stderr, "CONOUT$", "w"}};
  for (const Stream& s : streams) {
    if (!s.usable && (!console || std::freopen(s.consoleName, s.mode, s.file) == nullptr)) {
      (void)!std::freopen("NUL", s.mode, s.file);
    }
  }
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Windows has no signal for a reader that went away: the write fails with a broken pipe, and the
// run ends through its own paths.
void IgnoreBrokenPipes() {}

bool IsStandardOutput(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION named{}, out{};
  HANDLE h = CreateFileW(Utf16FromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &named) != 0;
  ::CloseHandle(h);
  HANDLE o = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  return ok && o != INVALID_HANDLE_VALUE && GetFileInformationByHandle(o, &out) != 0 &&
         named.dwVolumeSerialNumber == out.dwVolumeSerialNumber && named.nFileIndexHigh == out.nFileIndexHigh &&
         named.nFileIndexLow == out.nFileIndexLow;
}

bool StandardOutputIsTerminal() { return _isatty(1) != 0; }

int TakeStandardOutput(std::string* error) {
  std::fflush(stdout);
  const int image = _dup(1);
  if (image < 0 || _dup2(2, 1) != 0) {
    *error = std::string("cannot take standard output: ") + std::strerror(errno);
    if (image >= 0) _close(image);
    return -1;
  }
  return image;
}

void SendStandardOutputToError() {
  std::fflush(stdout);
  _dup2(2, 1);
}

}  // namespace platform
