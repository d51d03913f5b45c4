// Splitting the command line and applying its options.
#include "startup/command_line.h"

#include <cstdlib>
#include <cstring>

#include "records/image_file_output.h"
#include "core/restore_state.h"

namespace keld {

size_t SplitCommandLine(char* line, char* words[kMaxWords]) {
  size_t count = 0;
  char previous = ' ';
  const size_t length = std::strlen(line);
  for (size_t k = 0; k < length; ++k) {
    const char c = line[k];
    if (c == '\0') break;
    if (c != ' ' && previous == ' ') {
      if (count == kMaxWords) break;
      words[count++] = line + k;
    } else if (c == ' ' && previous != ' ') {
      line[k] = '\0';
    }
    previous = c;
  }
  return count;
}

namespace {

void ApplyDriveWord(const char* word) {
  RestoreState& s = gState;
  if (std::strlen(word) != 2 || word[1] != ':') return;
  std::memcpy(s.targetDrive, word, 2);
  s.targetDrive[2] = '\0';
  // The named drive is the one the run opens, whatever its type: a letter with no drive behind it,
  // or a fixed disk, is refused when it is opened (15 or 991), never swapped for another drive.
  s.driveFromCommandLine = 1;
}

void ApplyOptionWord(const char* word) {
  RestoreState& s = gState;
  if (word[0] != '/' && word[0] != '-') return;
  switch (word[1]) {
    case '?':
    case 'H':
    case 'h':
      s.helpRequested = 1;
      break;
    case 'D':
    case 'd':
      TakeImageFileWord(word);
      break;
    case 'F':
    case 'f':
      s.forceFormat = 1;
      break;
    case 'Q':
    case 'q':
      s.quickStart = 1;
      break;
    case 'I':
    case 'i':
      s.integrityCheck = 1;
      break;
    case 'T':
    case 't': {
      // A negative delay would be a sleep of years: it means no automatic quit, like 0.
      const int seconds = std::atoi(word + 2);
      s.quitDelaySeconds = seconds < 0 ? 0 : seconds;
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
