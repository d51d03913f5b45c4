// The program's own path as the restorer asks for it, and the path tests put in its place.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/media/drives.h"
#include "platform/os/own_file.h"

namespace platform {

namespace {
std::mutex moduleNameLock;
std::string moduleNameForTesting;
}  // namespace

void SetModuleFileNameForTesting(const std::string& path) {
  std::lock_guard<std::mutex> guard(moduleNameLock);
  moduleNameForTesting = path;
}

uint32_t GetModuleFileName(char* buffer, uint32_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  std::string path;
  {
    std::lock_guard<std::mutex> guard(moduleNameLock);
    path = moduleNameForTesting;
  }
  if (path.empty()) path = OwnFilePath();
  const size_t length = std::min<size_t>(path.size(), capacity - 1);
  std::memcpy(buffer, path.data(), length);
  buffer[length] = 0;
  return static_cast<uint32_t>(length);
}

}  // namespace platform
