// Replacing output file (Windows). Until MoveFileExW puts it in place, the target keeps its old
// content whatever happens; the temporary file, hidden beside the target, is removed by every
// ending the program can catch (exit(), Ctrl+C and the console's close), and one that cannot be
// caught leaves at most that hidden file, never a part under the target's name.
//
// Uses: GetFileAttributesW, CreateFileW (CREATE_NEW, hidden), GetFileType, GetFileSizeEx,
// FlushFileBuffers, MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), DeleteFileW,
// SetConsoleCtrlHandler, _open_osfhandle. There are no owners and modes to carry over: the new file
// takes the folder's permissions, as a file saved there does; a target marked read-only is refused.
#include "platform/os/replacing_file.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/os/system_error_text.h"
#include "platform/os/utf16.h"
#include "platform/os/whole_io.h"
#include "platform/os/windows_api.h"

namespace platform {
namespace {

// The temporary files an ending must remove: one slot per replacing file open at the same time.
// The console's control handler runs on a thread of its own, not inside a signal, so a lock and
// strings are safe there.
constexpr int kPendingSlots = 8;
std::mutex gPendingLock;
std::wstring gPendingPath[kPendingSlots];
std::atomic<int> gPending[kPendingSlots] = {};

extern "C" void RemovePendingAtExit() {
  std::lock_guard<std::mutex> guard(gPendingLock);
  for (int k = 0; k < kPendingSlots; ++k) {
    if (gPending[k].exchange(0) != 0) {
      SetFileAttributesW(gPendingPath[k].c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(gPendingPath[k].c_str());
    }
  }
}

BOOL WINAPI RemovePendingOnControl(DWORD) {
  RemovePendingAtExit();
  return FALSE;  // the system's own handling follows: the process ends
}

void WatchEndings() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  std::atexit(RemovePendingAtExit);
  SetConsoleCtrlHandler(RemovePendingOnControl, TRUE);
}

std::string Reason(const std::string& what, DWORD error = ::GetLastError()) {
  return what + ": " + SystemErrorText(error);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string DirectoryOf(const std::string& path) {
  size_t cut = std::string::npos;
  for (size_t k = path.size(); k > 0; --k) {
    if (IsSeparator(path[k - 1])) {
      cut = k - 1;
      break;
    }
  }
  if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  for (size_t k = path.size(); k > 0; --k) {
    if (IsSeparator(path[k - 1]) || (k - 1 == 1 && path[1] == ':')) return path.substr(k);
  }
  return path;
}

// The device names every folder holds (NUL, CON, COM1 ...): streams, written directly.
bool IsDeviceName(const std::string& path) {
  std::string name = NameOf(path);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kDevices[] = {"NUL", "CON", "PRN", "AUX", "COM1", "COM2", "COM3", "COM4",
                                         "LPT1", "LPT2", "LPT3"};
  for (const char* d : kDevices) {
    if (name == d) return true;
  }
  return path.rfind("\\\\.\\", 0) == 0;
}

}  // namespace

// The owner's read and write: what the program's own check of modes asks for; Windows gives a new
// file the folder's permissions instead.
uint32_t NewFileMode() { return 0666; }

OutputTarget ClassifyOutput(const std::string& path) {
  if (IsDeviceName(path)) {
    // A raw volume or disk is a medium, never an output file.
    const std::string rest = path.rfind("\\\\.\\", 0) == 0 ? path.substr(4) : std::string();
    if (!rest.empty() && (rest.size() == 2 && rest[1] == ':')) return OutputTarget::kBlockDevice;
    if (!rest.empty() && _strnicmp(rest.c_str(), "PhysicalDrive", 13) == 0) return OutputTarget::kBlockDevice;
    if (!rest.empty() && _strnicmp(rest.c_str(), "pipe\\", 5) == 0) return OutputTarget::kPipe;
    return OutputTarget::kStream;
  }
  const DWORD attributes = GetFileAttributesW(Utf16FromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return OutputTarget::kFile;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OutputTarget::kDirectory;
  return OutputTarget::kFile;
}

bool OutputExists(const std::string& path) {
  return GetFileAttributesW(Utf16FromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::RemovePending() { RemovePendingAtExit(); }

void ReplacingFile::Adopt(int fd, const std::string& name) {
  Discard();
  target_ = name;
  fd_ = fd;
  offset_ = end_ = 0;
}

void ReplacingFile::Discard() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    gPending[slot_] = 0;
    const std::wstring wide = Utf16FromUtf8(temporary_);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
    temporary_.clear();
  }
}

bool ReplacingFile::Open(const std::string& target, std::string* error) {
  Discard();
  offset_ = end_ = handedOn_ = 0;
  if (target.empty()) {
    *error = "no output file name";
    return false;
  }
  target_ = target;
  switch (ClassifyOutput(target_)) {
    case OutputTarget::kBlockDevice:
      *error = target + " is a drive, not a file";
      return false;
    case OutputTarget::kDirectory:
      *error = target + " is a directory";
      return false;
    case OutputTarget::kPipe:
      *error = target + " is a pipe, not a file";
      return false;
    case OutputTarget::kStream: {
      HANDLE h = CreateFileW(Utf16FromUtf8(target_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        *error = Reason("cannot open " + target);
        return false;
      }
      fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
      if (fd_ < 0) {
        ::CloseHandle(h);
        *error = "cannot open " + target;
        return false;
      }
      return true;
    }
    case OutputTarget::kFile:
      break;
  }
  const std::wstring wideTarget = Utf16FromUtf8(target_);
  const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      *error = Reason("cannot write " + target, ERROR_ACCESS_DENIED);
      return false;
    }
    // Writable as well as present: asked now, before anything is written.
    HANDLE probe = CreateFileW(wideTarget.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      *error = Reason("cannot write " + target);
      return false;
    }
    ::CloseHandle(probe);
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(wideTarget.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n > 0 && n < full.size()) {
      full.resize(n);
      target_ = Utf8FromUtf16(full);
    }
  }
  const std::string directory = DirectoryOf(target_);
  slot_ = 0;
  while (slot_ < kPendingSlots && gPending[slot_]) ++slot_;
  if (slot_ == kPendingSlots) {
    *error = "too many output files are open at once";
    return false;
  }
  WatchEndings();
  const std::string stem = (directory == "." ? std::string() : directory + (IsSeparator(directory.back()) ? "" : "\\")) +
                           "." + NameOf(target_) + ".";
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string temporary;
  for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx", (GetTickCount() * 7919ul + GetCurrentProcessId() + attempt) & 0xFFFFFFul);
    temporary = stem + suffix;
    h = CreateFileW(Utf16FromUtf8(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    *error = Reason("cannot create a file in " + directory);
    return false;
  }
  const std::wstring wideTemporary = Utf16FromUtf8(temporary);
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd_ < 0) {
    ::CloseHandle(h);
    DeleteFileW(wideTemporary.c_str());
    *error = "cannot create a file in " + directory;
    return false;
  }
  temporary_ = temporary;
  {
    std::lock_guard<std::mutex> guard(gPendingLock);
    gPendingPath[slot_] = wideTemporary;
    gPending[slot_] = 1;
  }
  return true;
}

bool ReplacingFile::Append(const uint8_t* data, size_t size, std::string* error) {
  return WriteAll(data, size, -1, error);
}

// Writes go through the system's cache here; the final flush makes them durable.
bool ReplacingFile::WriteStraightToDisk(bool on) { return !on; }

bool ReplacingFile::Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error) {
  return WriteAll(data, size, static_cast<int64_t>(position), error);
}

bool ReplacingFile::WriteAll(const uint8_t* data, size_t size, int64_t position, std::string* error) {
  // Appends go where the last one ended, whatever an overwrite did in between.
  const int64_t at = position >= 0 ? position : static_cast<int64_t>(offset_);
  if (!WriteWhole(fd_, data, size, temporary_.empty() && position < 0 ? -1 : at)) {
    *error = std::string("cannot write ") + (temporary_.empty() ? target_ : temporary_) + ": " +
             (errno == ENOSPC ? SystemErrorText(ERROR_DISK_FULL) : std::string(std::strerror(errno)));
    return false;
  }
  uint64_t end;
  if (position >= 0) {
    end = static_cast<uint64_t>(position) + size;
  } else {
    offset_ += size;
    end = offset_;
  }
  if (end > end_) end_ = end;
  return true;
}

bool ReplacingFile::Commit(uint32_t, std::string* error) {
  if (fd_ < 0) {
    *error = "no output file is open";
    return false;
  }
  if (temporary_.empty()) {  // a device: nothing to put in place
    const int rc = _close(fd_);
    fd_ = -1;
    if (rc != 0) *error = "cannot close " + target_;
    return rc == 0;
  }
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  // Anything more than was written came from elsewhere.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || static_cast<uint64_t>(size.QuadPart) != end_) {
    *error = "the temporary file " + temporary_ + " holds " + std::to_string(size.QuadPart) + " bytes, not the " +
             std::to_string(end_) + " written";
    return false;
  }
  // A full volume may only show here, when the system writes back what it had accepted.
  if (!FlushFileBuffers(h)) {
    *error = Reason("cannot flush " + temporary_);
    return false;
  }
  _close(fd_);
  fd_ = -1;
  const std::wstring wideTemporary = Utf16FromUtf8(temporary_);
  const std::wstring wideTarget = Utf16FromUtf8(target_);
  // Shown like any file once it is in place; the rename keeps the attributes it has.
  SetFileAttributesW(wideTemporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = Reason("cannot replace " + target_);
    return false;
  }
  gPending[slot_] = 0;
  temporary_.clear();
  return true;
}

}  // namespace platform
