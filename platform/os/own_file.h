// The program's own file, as the output of a run: never to be replaced by what it carries.
#pragma once

#include <string>

namespace platform {

// The running program's own file, links resolved; empty, with the reason in errno, when the system
// cannot name it.
std::string OwnFilePath();
// Whether `path` (followed through links) is the running program's own file.
bool IsOwnFile(const std::string& path);
// Why the program's own file cannot be found or opened, for a message: "/proc is not mounted", or
// the system's reason for `path` (empty when the path is not known).
std::string OwnFileProblem(const std::string& path);

}  // namespace platform
