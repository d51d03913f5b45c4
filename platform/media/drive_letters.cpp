// The reading of KELD_DRIVES, the same on every system.
#include "platform/media/drive_letters.h"

#include <cctype>
#include <cstdio>

namespace platform {

namespace {

// True only when both words end together, so "fix" and "fixedx" do not match "fixed".
bool SameWordIgnoringCase(const std::string& a, const char* b) {
  size_t k = 0;
  for (; k < a.size() && b[k] != '\0'; ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) {
      return false;
    }
  }
  return k == a.size() && b[k] == '\0';
}

bool TypeWord(const std::string& word, uint32_t* type) {
  static const struct {
    const char* word;
    uint32_t type;
  } kWords[] = {{"fixed", kDriveFixed},     {"remote", kDriveRemote}, {"cdrom", kDriveCdrom},
                {"ramdisk", kDriveRamdisk}, {"none", kDriveNoRootDir}, {"unknown", kDriveUnknown},
                {"removable", kDriveRemovable}};
  for (const auto& w : kWords) {
    if (SameWordIgnoringCase(word, w.word)) {
      *type = w.type;
      return true;
    }
  }
  return false;
}

void WarnAboutItem(const std::string& item, const char* why) {
  std::fprintf(stderr, "keld: warning: KELD_DRIVES item '%s' %s\n", item.c_str(), why);
}

}  // namespace

// Letters that no item names keep what letters already held, and a later item for a letter
// replaces an earlier one.
void ApplyDriveVariable(const char* spec, DriveLetters& letters, DriveEntry (*entryForPath)(const std::string&)) {
  const std::string all(spec);
  size_t start = 0;
  std::array<bool, 26> seen{};
  // The `<=` lets the item after the last comma be read. With "A=x,B=y", start goes 0, 4, then 8,
  // which ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;  // "A=x," or an empty variable: nothing was meant
    const size_t eq = item.find('=');
    // Lowercase letters are accepted, so "c=fixed" acts like "C=fixed".
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    // eq is npos when there is no '=' at all, and eq is greater than 1 for a prefix such as
    // "CD=x"; both are rejected here.
    if (eq != 1 || letter < 'A' || letter > 'Z') {
      WarnAboutItem(item, "is not LETTER=path or LETTER=type; it is ignored");
      continue;
    }
    const std::string value = item.substr(2);
    if (value.empty()) {
      WarnAboutItem(item, "names no path or type; it is ignored");
      continue;
    }
    if (seen[letter - 'A']) WarnAboutItem(item, "gives its letter a second time; it replaces the earlier item");
    seen[letter - 'A'] = true;
    DriveEntry entry;
    uint32_t type = 0;
    // Type words are tried before paths, so a value spelled like a type word, such as "none", is
    // always taken as that type.
    if (TypeWord(value, &type)) {
      entry.type = type;
    } else {
      entry = entryForPath(value);
    }
    // The entry is marked mapped whether it came from a type word or from a path.
    entry.mapped = true;
    letters[letter - 'A'] = entry;
  }
}

}  // namespace platform
