// Chooses the dialog host once per process: KELD_UI=console, json or gui forces one (json: the
// console host's words, its output as JSON lines for programs); otherwise the window
// host when a display can be reached. Without a display the console host runs, with no error: a
// forced gui falls back too, so that a script or an SSH session never fails for want of a screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/hosts/dialog.h"
#include "platform/hosts/dialog_host.h"
#include "platform/hosts/host_console.h"
#include "platform/hosts/host_json.h"
#include "platform/hosts/window_host.h"

namespace platform {

namespace {

DialogHost* testHost = nullptr;

bool JsonWanted() {
  const char* ui = std::getenv("KELD_UI");
  return ui != nullptr && std::strcmp(ui, "json") == 0;
}

DialogHost* ChooseHost() {
  if (JsonWanted()) return CreateJsonHost(stdin, stdout);
  const char* ui = std::getenv("KELD_UI");
  const bool console = ui != nullptr && std::strcmp(ui, "console") == 0;
  if (!console) {
    if (DialogHost* host = CreateWindowHost()) return host;
  }
  return CreateConsoleHost(stdin, stdout);
}

}  // namespace

DialogHost& CurrentHost() {
  if (testHost != nullptr) return *testHost;
  static DialogHost* host = ChooseHost();
  return *host;
}

void SetHostForTesting(DialogHost* host) { testHost = host; }

void ReportRunEnd(int status) {
  // Only the JSON lines report it: any other host would be started here for nothing.
  if (testHost != nullptr || JsonWanted()) CurrentHost().RunEnded(status);
}

void ReportResultLine(const std::string& text) {
  if (JsonWanted()) {
    JsonLines(stdout).Line(text);
  } else {
    std::printf("%s\n", text.c_str());
  }
}

}  // namespace platform
