// Screening the command line's words and applying their options.
#include "startup/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/restore_state.h"
#include "platform/os/codepage.h"
#include "records/image_file_output.h"
#include "records/message_catalogue.h"

namespace keld {

namespace {

bool IsDriveWord(const char* word) { return std::strlen(word) == 2 && word[1] == ':'; }
bool IsOptionWord(const char* word) { return word[0] == '/' || word[0] == '-'; }

// An option the program knows by its second character (the first is '/' or '-').
bool IsKnownOption(const char* word) {
  return IsOptionWord(word) && word[1] != '\0' && std::strchr("?HhDdFfIiQqTt", word[1]) != nullptr;
}

}  // namespace

CommandLineVerdict ScreenWords(char* const* words, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    if (std::strcmp(words[k], "--help") == 0 || std::strcmp(words[k], "-h") == 0) return kCommandLineUsage;
  }
  for (size_t k = 0; k < count; ++k) {
    if (std::strcmp(words[k], "--version") == 0) return kCommandLineVersion;
  }
  bool refused = false;
  if (count > kMaxWords) {
    std::fprintf(stderr, "keld: only the first %zu words of the command line are read; these are not:",
                 kMaxWords);
    for (size_t k = kMaxWords; k < count; ++k) {
      std::fprintf(stderr, " %s", words[k]);
      if (IsOptionWord(words[k]) || IsDriveWord(words[k])) refused = true;
    }
    std::fputc('\n', stderr);
    if (refused) {
      std::fprintf(stderr, "keld: an option or a drive is among them; nothing is done\n");
      return kCommandLineRefused;
    }
  }
  const size_t read = count < kMaxWords ? count : kMaxWords;
  for (size_t k = 0; k < read; ++k) {
    if (!IsDriveWord(words[k]) && !IsKnownOption(words[k])) {
      std::fprintf(stderr, "keld: '%s' is neither an option nor a drive; it is ignored\n", words[k]);
    }
  }
  return kCommandLineRun;
}

void ShowUsage(std::FILE* to) {
  constexpr uint32_t kUsageRows[] = {11, 12, 13, 14, 15, 19, 20, 21, 22, 25};
  for (uint32_t row : kUsageRows) {
    std::string text = platform::OemToUtf8(StandardMessage(row));
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), to);
  }
}

namespace {

void ApplyDriveWord(const char* word) {
  RestoreState& s = gState;
  if (!IsDriveWord(word)) return;
  std::memcpy(s.options.targetDrive, word, 2);
  s.options.targetDrive[2] = '\0';
  // The named drive is the one the run opens, whatever its type: a letter with no drive behind it,
  // or a fixed disk, is refused when it is opened (15 or 991), never swapped for another drive.
  s.options.driveFromCommandLine = 1;
}

void ApplyOptionWord(const char* word) {
  RestoreState& s = gState;
  if (!IsOptionWord(word)) return;
  switch (word[1]) {
    case '?':
    case 'H':
    case 'h':
      s.options.helpRequested = 1;
      break;
    case 'D':
    case 'd':
      TakeImageFileWord(word);
      break;
    case 'F':
    case 'f':
      s.drive.forceFormat = 1;
      break;
    case 'Q':
    case 'q':
      s.options.quickStart = 1;
      break;
    case 'I':
    case 'i':
      s.options.integrityCheck = 1;
      break;
    case 'T':
    case 't': {
      // A negative delay would be a sleep of years: it means no automatic quit, like 0. The wait is
      // counted in milliseconds in 32 bits; a longer one would wrap into a quick quit.
      const long long seconds = std::strtoll(word + 2, nullptr, 10);
      if (seconds > kLongestQuitDelaySeconds) {
        std::fprintf(stderr, "keld: %s: the delay is cut to %d seconds, the longest this program can wait\n", word,
                     kLongestQuitDelaySeconds);
      }
      s.options.quitDelaySeconds = seconds < 0 ? 0 : seconds > kLongestQuitDelaySeconds ? kLongestQuitDelaySeconds
                                                                                  : static_cast<int>(seconds);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void ApplyOptions(char* const* words, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    ApplyDriveWord(words[k]);
    ApplyOptionWord(words[k]);
  }
}

}  // namespace keld
