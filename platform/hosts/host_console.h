// The console host: the message list on standard output, commands from standard input.
#pragma once

#include <cstdio>

#include "platform/hosts/dialog_host.h"

namespace platform {

// input: where commands come from (standard input in the program); output: where list items go.
DialogHost* CreateConsoleHost(std::FILE* input, std::FILE* output);
// The same host and words, for programs: everything it shows goes to `output` as JSON lines
// (host_json.h), the waiting dialog included, whether or not the input is a terminal.
DialogHost* CreateJsonHost(std::FILE* input, std::FILE* output);

}  // namespace platform
