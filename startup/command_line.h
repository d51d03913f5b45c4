// The command line's words, and the options they set in RestoreState.
#pragma once

#include <cstddef>
#include <cstdio>

namespace keld {

constexpr size_t kMaxWords = 25;
// The longest /T delay: its milliseconds must fit in 32 bits.
constexpr int kLongestQuitDelaySeconds = 4294967;

// What the whole command line asks for before anything else runs.
enum CommandLineVerdict {
  kCommandLineRun = 0,   // read the first kMaxWords words as options
  kCommandLineUsage,     // --help or -h: the usage text on standard output, exit 0
  kCommandLineVersion,   // --version: the program's version on standard output, exit 0
  kCommandLineRefused,   // an option or a drive word lies past kMaxWords: the usage text, exit 2
};
// Looks at all `count` words. --help, -h and --version are found wherever they stand. Words past
// kMaxWords are named on standard error, and an option or a drive word among them refuses the
// run, as dropping it could turn an image-file run into a drive run. Every other word that is
// neither an option nor a drive word is named on standard error as ignored.
CommandLineVerdict ScreenWords(char* const* words, size_t count);
// The usage rows that Help shows, from the standard catalogue.
void ShowUsage(std::FILE* to);
// The exit status of a refused command line.
constexpr int kCommandLineRefusedStatus = 2;

// Records the options of the words in gState; `/D=` opens the temporary file of the image at once.
void ApplyOptions(char* const* words, size_t count);

}  // namespace keld
