// Fuzz harness: the restorer's command line (cut into words, then its options), and the drive map
// of KELD_DRIVES with everything that reads it.
//
// Input: one byte choosing the reader (even: the command line; odd: KELD_DRIVES), then its text.
// Every '/' and '.' behind a word's first character becomes '_', so that a /D= image file can only
// be named in the harness's own folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "platform/media/drives.h"
#include "records/image_file_output.h"
#include "startup/command_line.h"
#include "tests/fuzz/whole_run.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void CommandLine(const uint8_t* data, size_t size) {
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  char* words[keld::kMaxWords] = {};
  const size_t count = keld::SplitCommandLine(line.data(), words);
  if (count > keld::kMaxWords) Fail("more words than the limit");
  for (size_t k = 0; k < count; ++k) {
    if (words[k] < line.data() || words[k] >= line.data() + line.size()) Fail("a word outside the line");
    if (words[k][0] == '\0' || std::strchr(words[k], ' ') != nullptr) Fail("an empty word, or one with a space");
    for (char* c = words[k] + 1; *c != '\0'; ++c) {
      if (*c == '/' || *c == '.') *c = '_';
    }
  }
  static const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (chdir(keld::fuzzing::WorkDir().c_str()) != 0) std::abort();
  keld::ResetRestoreState();
  keld::ApplyOptions(words, count);
  const keld::RestoreState& s = keld::gState;
  if (s.options.quitDelaySeconds < 0) Fail("a negative quit delay");
  if (s.options.driveFromCommandLine && (std::strlen(s.options.targetDrive) != 2 || s.options.targetDrive[1] != ':')) {
    Fail("a drive from the command line that is no drive word");
  }
  keld::DiscardImageFile();
  keld::ResetRestoreState();
  if (fchdir(home) != 0) std::abort();
  const std::vector<std::string> left = keld::fuzzing::StrayFiles({});
  if (!left.empty()) Fail("the options left a file behind");
}

void DriveMap(const uint8_t* data, size_t size) {
  std::string spec(reinterpret_cast<const char*>(data), size);
  spec.erase(std::remove(spec.begin(), spec.end(), '\0'), spec.end());
  setenv("KELD_DRIVES", spec.c_str(), 1);
  platform::RefreshDrives();
  const std::string described = platform::DescribeDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\0'};
    const uint32_t type = platform::GetDriveType(root);
    const std::string medium = platform::DriveMediumPath(letter);
    if (type > platform::kDriveRamdisk) Fail("a drive type out of range");
    if (type == platform::kDriveFixed && !medium.empty()) Fail("a fixed disk offered as a medium");
    platform::DriveIsVirtual(letter);
  }
  platform::OwnDriveLetter();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    CommandLine(data + 1, size - 1);
  } else {
    DriveMap(data + 1, size - 1);
  }
  return 0;
}
