// Linux hands main the bytes of the command line as typed: UTF-8 on the desktops it runs on.
#include "platform/os/program_arguments.h"

namespace platform {

void ProgramArguments(int*, char***) {}

}  // namespace platform
