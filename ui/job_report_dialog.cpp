// The job's reports shown in the main dialog: lines in the message list, the band, and the
// controls that follow the restore job's state.
#include "core/job_report.h"

#include <atomic>

#include "core/restore_state.h"
#include "platform/hosts/dialog.h"
#include "ui/control_ids.h"
#include "ui/job_report_dialog.h"
#include "ui/main_dialog.h"
#include "ui/message_output.h"
#include "ui/progress_band.h"
#include "records/message_rows.h"

namespace keld {

namespace {

// The job has reported that it needs its go-ahead: its first work has ended there.
std::atomic<bool> goAheadAsked{false};

platform::DialogHandle Dialog() { return gState.dialog.dialogWindow.load(); }

// The buttons stay disabled until the texts are known; each then follows its text.
void TextsReady() {
  const RestoreState& s = gState;
  platform::DialogHandle dialog = Dialog();
  platform::EnableWindow(dialog, kIdHelp, true);
  const char* const texts[3] = {s.parser.textTable.entries[kLabelRow], s.parser.textTable.entries[kMessageToUserRow],
                                s.parser.textTable.entries[kTechnicalDataRow]};
  platform::ShowTexts(dialog, texts);
  platform::EnableWindow(dialog, kIdPrintLabel, texts[0][0] != '\0');
  platform::EnableWindow(dialog, kIdPrintMessage, texts[1][0] != '\0');
  platform::EnableWindow(dialog, kIdPrintData, texts[2][0] != '\0');
}

void PasswordNeeded() {
  platform::DialogHandle dialog = Dialog();
  platform::ShowWindow(dialog, kIdPasswordCaption, true);
  platform::ShowWindow(dialog, kIdPassword, true);
  platform::SetFocus(dialog, kIdPassword);
}

void GoAheadNeeded() {
  const RestoreState& s = gState;
  platform::DialogHandle dialog = Dialog();
  const bool automatic = s.options.quickStart && !s.parser.passwordProtected;
  if (automatic) {
    // /Q presses OK itself: there is nothing for the user to press.
    platform::ShowWindow(dialog, kIdOk, false);
    platform::ShowWindow(dialog, kIdTestOnly, false);
    // Queued ahead of the end of the job's work, so that no host sees the program idle between.
    platform::PostCommand(dialog, kIdOk);
    // Should the go-ahead be refused (a drive question answered No), the program is idle after it.
  } else {
    // With /Q a protected image still waits for its password, and the user must then be able to
    // press OK: left disabled, the buttons would leave nothing to do but Quit.
    platform::EnableWindow(dialog, kIdOk, true);
    platform::EnableWindow(dialog, kIdTestOnly, true);
  }
  goAheadAsked = true;
  platform::WorkEnds();
}

}  // namespace

void RestoreJobStarts() {
  goAheadAsked = false;
  platform::WorkBegins();
}

void GoAheadAccepted() { platform::WorkBegins(); }

void ReportLine(const char* text) { AddMessage(text); }

void ReportLines(const char* text) { AddMessageLines(text); }

void ReportProgress(uint32_t done, uint32_t total, char colour) { DrawProgress(done, total, colour); }

void ReportJobState(JobState state) {
  switch (state) {
    case kJobDialogReady:
      // /H asks for the usage text, which needs the table's rows.
      if (gState.options.helpRequested) ShowHelp();
      break;
    case kJobTextsReady:
      TextsReady();
      break;
    case kJobPasswordNeeded:
      PasswordNeeded();
      break;
    case kJobGoAheadNeeded:
      GoAheadNeeded();
      break;
    case kJobEnded:
      if (!goAheadAsked || gState.job.goAheadGiven != 0) platform::WorkEnds();
      break;
  }
}

void ReportWorkBegins() { platform::WorkBegins(); }

void ReportWorkEnds() { platform::WorkEnds(); }

}  // namespace keld
