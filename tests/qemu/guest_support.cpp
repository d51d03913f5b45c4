// What the guest program takes from the rest of the system in the simplest form: messages go to the
// console by row number and the progress band is not drawn, so no dialog or message table is needed.
#include <cstdio>

#include "core/job_report.h"
#include "core/restore_state.h"

namespace keld {
char* Msg(uint32_t row) {
  static char text[32];
  std::snprintf(text, sizeof text, "message %u", row);
  return text;
}
void ReportLine(const char* text) { std::printf("MESSAGE %s\n", text); }
void ReportProgress(uint32_t, uint32_t, char) {}
}  // namespace keld
