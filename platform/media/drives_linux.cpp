// Drive letters on Linux: which medium stands behind A: to Z:, and which letter holds our own file.
//
// System calls and files used: getenv (KELD_DRIVES), stat, realpath, readlink (/proc/self/exe,
// /sys/dev/block/MAJ:MIN), reading /sys/block/*/removable and /sys/block/loop*/loop/backing_file.
// Left out: network shares and optical drives are not discovered (only KELD_DRIVES can name
// them, as types), and fixed disks never get a letter: nothing can offer or write them.
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "platform/media/drives.h"

#include "platform/media/drive_letters.h"
#include "platform/media/drive_map.h"
#include "platform/os/own_file.h"
#include "platform/media/media.h"
#include "platform/media/whole_disk.h"

namespace platform {
namespace {

std::string ReadFirstLine(const std::string& path) {
  // stdio rather than iostreams, which would bring the locale machinery into the restorer.
  std::FILE* in = std::fopen(path.c_str(), "re");
  if (in == nullptr) return {};
  char* buffer = nullptr;
  size_t capacity = 0;
  const ssize_t n = getline(&buffer, &capacity, in);
  std::string line = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  std::free(buffer);
  std::fclose(in);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The /sys/block directory of a whole disk or partition node, by its device number.
std::string SysBlockDirOf(dev_t device) {
  char link[64];
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
  char resolved[PATH_MAX];
  if (realpath(link, resolved) == nullptr) return {};
  return resolved;
}

// Whether a block device's medium can be taken out: the floppy controller's drives always, others
// as the kernel reports them. Loop devices named in KELD_DRIVES stand for files and count too.
bool BlockDeviceRemovable(const struct stat& st) {
  if (IsFloppyControllerDevice(st.st_rdev)) return true;
  std::string dir = SysBlockDirOf(st.st_rdev);
  if (dir.empty()) return false;
  if (ReadFirstLine(dir + "/removable") == "1") return true;
  std::string name = dir.substr(dir.rfind('/') + 1);
  return name.rfind("loop", 0) == 0;
}

DriveEntry EntryForPath(const std::string& path) {
  DriveEntry e;
  e.path = path;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // A file that is not there is a drive without a diskette in it.
    e.type = kDriveRemovable;
    e.isVirtual = true;
  } else if (S_ISDIR(st.st_mode)) {
    e.type = kDriveRemovable;
    e.isDirectory = true;
  } else if (S_ISBLK(st.st_mode)) {
    e.type = BlockDeviceRemovable(st) ? kDriveRemovable : kDriveFixed;
  } else if (S_ISREG(st.st_mode)) {
    e.type = kDriveRemovable;
    e.isVirtual = true;
  } else {
    e.type = kDriveUnknown;  // a character device or a pipe is no drive we know
  }
  return e;
}

void BuildFromSystem(std::array<DriveEntry, 26>& letters) {
  for (int unit = 0; unit < 2; ++unit) {
    std::string node = "/dev/fd" + std::to_string(unit);
    struct stat st {};
    if (stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
      letters[unit].type = kDriveRemovable;
      letters[unit].path = node;
    }
  }
  std::vector<std::string> names;
  if (DIR* dir = opendir("/sys/block")) {
    while (dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if (name[0] == '.' || name.rfind("fd", 0) == 0 || name.rfind("loop", 0) == 0 ||
          name.rfind("sr", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0)
        continue;
      if (ReadFirstLine("/sys/block/" + name + "/removable") != "1") continue;
      if (access(("/dev/" + name).c_str(), F_OK) != 0) continue;
      names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  size_t next = 0;
  for (const std::string& name : names) {
    while (next < letters.size() && letters[next].type != kDriveNoRootDir) ++next;
    if (next == letters.size()) break;
    letters[next].type = kDriveRemovable;
    letters[next].path = "/dev/" + name;
  }
}

// The file behind a loop device, when the device is one.
std::string LoopBackingFile(dev_t device) {
  std::string dir = SysBlockDirOf(static_cast<dev_t>(WholeDiskOf(device)));
  if (dir.empty()) return {};
  return ReadFirstLine(dir + "/loop/backing_file");
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

// KELD_DRIVES, when set, names every drive: the devices are not searched.
void BuildDriveLetters(DriveLetters& letters) {
  if (const char* mapping = std::getenv("KELD_DRIVES")) {
    ApplyDriveVariable(mapping, letters, EntryForPath);
  } else {
    BuildFromSystem(letters);
  }
}

std::string DriveMediumPath(char letter) { return DriveEntryOf(letter).path; }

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
    if (e.path.empty()) {
      what = e.type < 7 ? kTypeNames[e.type] : "drive";
    } else if (e.isVirtual) {
      what = e.path + " (virtual floppy)";
    } else if (e.isDirectory) {
      what = e.path + " (directory of a mounted medium)";
    } else {
      what = e.path + (e.type == kDriveRemovable ? " (device)" : std::string(" (") + kTypeNames[e.type < 7 ? e.type : 0] + ")");
    }
    text += std::string(1, static_cast<char>('A' + i)) + ":  " + what + "\n";
  }
  return text;
}

char OwnDriveLetter() {
  std::string own = OwnFilePath();
  struct stat st {};
  if (own.empty() || stat(own.c_str(), &st) != 0) return 0;
  dev_t holder = st.st_dev;
  dev_t holderDisk = static_cast<dev_t>(WholeDiskOf(holder));
  std::string loopFile = LoopBackingFile(holder);

  const DriveLetters letters = AllDriveEntries();
  for (size_t i = 0; i < letters.size(); ++i) {
    const DriveEntry& e = letters[i];
    if (e.path.empty()) continue;
    char letter = static_cast<char>('A' + i);
    if (e.isDirectory) {
      std::string dir = e.path;
      char resolved[PATH_MAX];
      if (realpath(dir.c_str(), resolved) != nullptr) dir = resolved;
      if (dir == "/" || own.rfind(dir + "/", 0) == 0) return letter;
      continue;
    }
    if (e.isVirtual) {
      // A virtual floppy that is loop-mounted with our file on it.
      if (!loopFile.empty() && SameFile(loopFile, e.path)) return letter;
      continue;
    }
    struct stat dev {};
    if (stat(e.path.c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) continue;
    if (dev.st_rdev == holder || dev.st_rdev == holderDisk) return letter;
  }
  return 0;
}

bool IsRemovableBlockDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && BlockDeviceRemovable(st);
}

}  // namespace platform
