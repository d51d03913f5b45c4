// Fuzz harness: the restorer's command line (the input cut into words at spaces, as a shell would
// hand them over, then their options), and the drive map of KELD_DRIVES with everything that reads it.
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

// The words of the input up to its first NUL (no argument holds one): what lies between spaces.
std::vector<std::string> Words(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string word;
  const size_t end = static_cast<size_t>(std::find(data, data + size, 0) - data);
  for (size_t k = 0; k <= end; ++k) {
    const char c = k < end ? static_cast<char>(data[k]) : ' ';
    if (c != ' ') {
      // Behind the first character, so that a /D= image file can only be named in the harness's folder.
      word += !word.empty() && (c == '/' || c == '.') ? '_' : c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

void CommandLine(const uint8_t* data, size_t size) {
  std::vector<std::string> text = Words(data, size);
  std::vector<char*> words;
  for (std::string& w : text) words.push_back(w.data());
  // As the program does: only the first kMaxWords words are applied.
  const size_t count = std::min(words.size(), keld::kMaxWords);
  static const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (chdir(keld::fuzzing::WorkDir().c_str()) != 0) std::abort();
  keld::ResetRestoreState();
  keld::ApplyOptions(words.data(), count);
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
