// Texts for runs that end before the payload's message table is read. The catalogue's own rows
// are taken from the standard catalogue, since the payload's cannot be read.
#include "startup/early_failure.h"

#include <cstdio>
#include <string>

#include "core/program_version.h"
#include "payload/payload_offset.h"
#include "platform/os/codepage.h"
#include "platform/os/own_file.h"
#include "records/message_catalogue.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "records/message_rows.h"

namespace keld {

namespace {

void Line(const char* oemText) { std::fprintf(stderr, "%s\n", platform::OemToUtf8(oemText).c_str()); }

}  // namespace

void ShowEarlyFailure(int32_t status) {
  char line[kModulePathChars + 256];
  switch (status) {
    case kStatusCannotOpenFile: {
      // The catalogue's row (message 28) splits the line and has no room for the reason.
      const std::string why = platform::OwnFileProblem(gState.payload.modulePath);
      if (gState.payload.modulePath[0] == '\0') {
        std::fprintf(stderr, "KELD: cannot find the program's own file: %s\n", why.c_str());
        break;
      }
      // The path is the system's (UTF-8), not a catalogue text.
      std::fprintf(stderr, "KELD: can't open %s: %s\n", gState.payload.modulePath,
                   why.empty() ? "it cannot be read" : why.c_str());
      Line(StandardMessage(kMsgRunFromPrompt));
      break;
    }
    case kStatusBadOffset:
      if (PayloadOffset() == 0) {
        // ProgramVersionRecord keeps the version in the program, where keldpack reads it.
        std::snprintf(line, sizeof line,
                      "KELD: this program carries no diskette image; keldpack builds self-restoring files with it. (%s)",
                      ProgramVersionRecord());
        Line(line);
      } else {
        std::snprintf(line, sizeof line, "KELD: the diskette image is missing from %s (it should start at byte %u).",
                      gState.payload.modulePath, static_cast<unsigned>(PayloadOffset()));
        Line(line);
      }
      break;
    case kStatusReadFault:
      Line("KELD: the diskette image in this file is incomplete or damaged.");
      break;
    case kStatusNoMemory:
      Line("KELD: not enough memory.");
      break;
    default:
      std::snprintf(line, sizeof line, "KELD: the diskette image in this file is damaged (status %d).",
                    static_cast<int>(status));
      Line(line);
      break;
  }
}

}  // namespace keld
