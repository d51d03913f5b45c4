// The console host's words for the program's dialogs: the main dialog, the question, printing.
#pragma once

#include "platform/hosts/command_words.h"

namespace keld {

const platform::ConsoleVocabulary& ConsoleCommands();

}  // namespace keld
