// Drive letters on Windows: the system's own (GetLogicalDrives, GetDriveTypeW), with the letters
// KELD_DRIVES names laid over them.
//
// KELD_DRIVES maps a letter to an image file (a Windows path: a virtual floppy, carried out by the
// same media backend as on Linux) or to a type word ("C=fixed", "G=none"); a letter it does not
// name stays the system's drive, reached through its raw volume. Left out: a mapped device path
// (\\.\PhysicalDriveN); the system's own letters reach every drive it has.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/media/drives.h"

#include "platform/media/drive_letters.h"
#include "platform/media/drive_map.h"
#include "platform/os/own_file.h"
#include "platform/media/media.h"
#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

namespace platform {
namespace {

DriveEntry EntryForPath(const std::string& path) {
  DriveEntry e;
  e.path = path;
  e.mapped = true;
  e.type = kDriveRemovable;
  const DWORD attributes = GetFileAttributesW(Utf16FromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    e.isVirtual = true;  // a file that is not there is a drive without a diskette in it
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    e.isDirectory = true;
  } else {
    e.isVirtual = true;
  }
  return e;
}

void BuildFromSystem(std::array<DriveEntry, 26>& letters) {
  const DWORD present = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((present & (1u << i)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    // The system's numbering is the program's (DRIVE_REMOVABLE is kDriveRemovable ...).
    letters[i].type = GetDriveTypeW(root);
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

}  // namespace

// KELD_DRIVES lays its letters over the system's own.
void BuildDriveLetters(DriveLetters& letters) {
  BuildFromSystem(letters);
  if (const char* mapping = std::getenv("KELD_DRIVES")) ApplyDriveVariable(mapping, letters, EntryForPath);
}

std::string DriveMediumPath(char letter) {
  const DriveEntry e = DriveEntryOf(letter);
  if (e.mapped) return e.path;
  if (e.type == kDriveNoRootDir) return {};
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return std::string("\\\\.\\") + up + ":";
}

std::string DescribeDrives() {
  const DriveLetters letters = AllDriveEntries();
  static const char* const kTypeNames[] = {"unknown drive", "no drive", "removable", "fixed disk (never written)",
                                           "network drive (never written)", "CD-ROM (never written)",
                                           "RAM disk (never written)"};
  std::string text;
  for (size_t i = 0; i < letters.size(); ++i) {
    const DriveEntry& e = letters[i];
    if (e.type == kDriveNoRootDir && e.path.empty()) continue;
    std::string what;
    if (e.isVirtual) {
      what = e.path + " (virtual floppy)";
    } else if (e.isDirectory) {
      what = e.path + " (directory of a mounted medium)";
    } else if (!e.mapped && e.type == kDriveRemovable) {
      what = std::string("\\\\.\\") + static_cast<char>('A' + i) + ": (device)";
    } else {
      what = e.type < 7 ? kTypeNames[e.type] : "drive";
    }
    text += std::string(1, static_cast<char>('A' + i)) + ":  " + what + "\n";
  }
  return text;
}

// The letter the program's path starts with when that drive is a removable one of the system's, or
// the mapped letter whose directory holds the file. A virtual floppy is a file: the program is
// never inside one.
char OwnDriveLetter() {
  const std::string own = Lower(OwnFilePath());
  if (own.empty()) return 0;
  const DriveLetters letters = AllDriveEntries();
  for (size_t i = 0; i < letters.size(); ++i) {
    const DriveEntry& e = letters[i];
    if (!e.isDirectory) continue;
    std::string dir = Lower(e.path);
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    if (own.rfind(dir, 0) == 0) return static_cast<char>('A' + i);
  }
  if (own.size() >= 2 && own[1] == ':') {
    const int index = DriveLetterIndex(own[0]);
    if (index >= 0 && !letters[index].mapped && letters[index].type == kDriveRemovable)
      return static_cast<char>('A' + index);
  }
  return 0;
}

// Windows names no block devices by path; a removable drive is reached by its letter.
bool IsRemovableBlockDevice(const std::string&) { return false; }

}  // namespace platform
