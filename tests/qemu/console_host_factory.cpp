// The host choice of the restorer built for the test guest: the console only, since the guest has
// no display and the window host needs X libraries that cannot be linked statically.
#include <cstdio>

#include "platform/dialog_host.h"
#include "platform/host_console.h"

namespace platform {

namespace {
DialogHost* testHost = nullptr;
}

DialogHost& CurrentHost() {
  if (testHost != nullptr) return *testHost;
  static DialogHost* host = CreateConsoleHost(stdin, stdout);
  return *host;
}

void SetHostForTesting(DialogHost* host) { testHost = host; }

}  // namespace platform
