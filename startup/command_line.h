// The command line: words cut out of it, and the options they set in RestoreState.
#pragma once

#include <cstddef>

namespace keld {

constexpr size_t kMaxWords = 25;

// Cuts `line` into words in place (a space that ends a word becomes NUL); only spaces separate
// words. Stores at most kMaxWords word pointers and returns their number.
size_t SplitCommandLine(char* line, char* words[kMaxWords]);
// Records the options of the words in gState; `/D=` opens the temporary file of the image at once.
void ApplyOptions(char* const* words, size_t count);

}  // namespace keld
