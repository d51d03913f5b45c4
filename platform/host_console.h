// The console host: the message list on standard output, commands from standard input.
#pragma once

#include <cstdio>

#include "platform/dialog_host.h"

namespace platform {

// input: where commands come from (standard input in the program); output: where list items go.
DialogHost* CreateConsoleHost(std::FILE* input, std::FILE* output);

}  // namespace platform
