// The drive map that both systems keep, and what of drives.h reads it alone.
#include "platform/media/drive_map.h"

#include <cctype>
#include <mutex>

namespace platform {

namespace {

// The lock guards both fields below; `built` goes back to false only in RefreshDrives, so the
// letters are read from the system once and then served from here.
struct DriveMap {
  std::mutex lock;
  bool built = false;
  DriveLetters letters;
};

DriveMap& Map() {
  static DriveMap map;
  return map;
}

// The caller must hold map.lock. The letters are reset to empty entries (type kDriveNoRootDir)
// first, so a rebuild never keeps entries from the previous build.
void EnsureBuilt(DriveMap& map) {
  if (map.built) return;
  map.letters = {};
  BuildDriveLetters(map.letters);
  map.built = true;
}

}  // namespace

int DriveLetterIndex(char letter) {
  // The cast to unsigned char keeps toupper defined for negative chars; for example 'c' becomes
  // 'C', giving index 2.
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (up < 'A' || up > 'Z') return -1;
  return up - 'A';
}

DriveEntry DriveEntryOf(char letter) {
  const int index = DriveLetterIndex(letter);
  if (index < 0) return {};
  DriveMap& map = Map();
  std::lock_guard<std::mutex> guard(map.lock);
  EnsureBuilt(map);
  // Returned by value, so the caller holds no lock after this.
  return map.letters[index];
}

DriveLetters AllDriveEntries() {
  DriveMap& map = Map();
  std::lock_guard<std::mutex> guard(map.lock);
  EnsureBuilt(map);
  return map.letters;
}

uint32_t GetDriveType(const char* rootPath) {
  if (rootPath == nullptr || rootPath[0] == 0) return kDriveNoRootDir;
  // Only the second character is checked, so "a:", "A:\" and a lone "b" are accepted, but "ab"
  // gives no drive.
  if (rootPath[1] != 0 && rootPath[1] != ':') return kDriveNoRootDir;
  if (DriveLetterIndex(rootPath[0]) < 0) return kDriveNoRootDir;
  return DriveEntryOf(rootPath[0]).type;
}

bool DriveIsVirtual(char letter) { return DriveEntryOf(letter).isVirtual; }

void RefreshDrives() {
  DriveMap& map = Map();
  std::lock_guard<std::mutex> guard(map.lock);
  // Clearing the flag and rebuilding under one lock means no reader can see a half-built map.
  map.built = false;
  EnsureBuilt(map);
}

}  // namespace platform
