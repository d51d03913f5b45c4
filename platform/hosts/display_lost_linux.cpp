// A lost display (Linux). System calls used: _exit (the other threads may be anywhere: no
// destructors run).
#include "platform/hosts/display_lost_exit.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void ExitForLostDisplay(int status) {
  std::fprintf(stderr, "keld: the connection to the display was lost\n");
  _exit(status);
}

}  // namespace platform
