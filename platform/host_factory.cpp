// Chooses the dialog host once per process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
