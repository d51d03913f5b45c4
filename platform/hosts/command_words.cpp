// The console vocabulary handed in by the program.
#include "platform/hosts/command_words.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<const ConsoleVocabulary*> vocabulary{nullptr};
}

void SetConsoleVocabulary(const ConsoleVocabulary* v) { vocabulary.store(v); }

const ConsoleVocabulary* CurrentConsoleVocabulary() { return vocabulary.load(); }

}  // namespace platform
