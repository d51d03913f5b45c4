// The command line's part of the shared record: what the user asked for before the dialog opens.
#pragma once

namespace keld {

struct OptionsRecord {
  // The drive to write. Written by the command line (a drive word), and by the dialog, which puts
  // the chosen list item's letter in its first character.
  char targetDrive[8] = {'a', ':', 0, 0, 0, 0, 0, 0};
  int driveFromCommandLine = 0;  // command line: a drive word was given
  int helpRequested = 0;         // command line: /H or /?
  int quickStart = 0;            // command line: /Q
  int quitDelaySeconds = 5;      // command line: /Tn
  int integrityCheck = 0;        // command line: /I, decode and check the payload, nothing written
};

}  // namespace keld
