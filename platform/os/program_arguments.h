// The words of the command line as UTF-8, which the program reads everywhere.
#pragma once

namespace platform {

// Replaces main's arguments by the command line in UTF-8 where the system hands them over in
// another encoding; leaves them as they are where they are UTF-8 already. The new ones live as
// long as the process.
void ProgramArguments(int* argc, char*** argv);

}  // namespace platform
