// The process entry: version check, command line, the worker, the dialog, the exit code.
#pragma once

namespace keld {

// words: the command line's words (argv without the program's name). Returns the exit code.
int KeldMain(int wordCount, char** words);

}  // namespace keld
