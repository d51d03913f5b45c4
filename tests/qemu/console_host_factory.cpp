// The host choice of the restorer built for the test guest: the console only, since the guest has
// no display and the window host needs X libraries that cannot be linked statically; and a print
// system without printers (the guest has no print server), which leaves printing into a file.
#include <cstdio>

#include "platform/dialog_host.h"
#include "platform/host_console.h"
#include "platform/printer.h"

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

namespace {

class NoPrinters : public PrintSystem {
 public:
  std::vector<PrintDestination> Destinations() override { return {}; }
  PageDevice* OpenDevice(const PrintDestination&, std::string* error) override {
    *error = "no print server in this build";
    return nullptr;
  }
};

PrintSystem* testPrintSystem = nullptr;

}  // namespace

PrintSystem& CurrentPrintSystem() {
  if (testPrintSystem != nullptr) return *testPrintSystem;
  static NoPrinters none;
  return none;
}

void SetPrintSystemForTesting(PrintSystem* system) { testPrintSystem = system; }

}  // namespace platform
