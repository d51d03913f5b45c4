// KeldMain: from the command line to the exit code.
#include "startup/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/program_version.h"

#include "platform/hosts/dialog.h"
#include "platform/hosts/display_lost.h"
#include "platform/os/sync.h"
#include "platform/os/replacing_file.h"
#include "platform/os/standard_streams.h"
#include "platform/os/system_info.h"
#include "records/image_file_output.h"
#include "startup/command_line.h"
#include "startup/early_failure.h"
#include "startup/integrity_check.h"
#include "startup/restore_job.h"
#include "core/exit_status.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "core/time_limits.h"
#include "ui/dialog_templates.h"
#include "ui/job_report_dialog.h"
#include "print/print_text.h"
#include "ui/main_dialog.h"

namespace keld {

namespace {

void ReleaseTable(TextTable* table) {
  std::free(table->body);
  std::free(table->entries);
  *table = TextTable{};
}

// The job has ended, or waits for a go-ahead that will not come: its work is over either way, and
// its last report is what ends the wait below.
bool JobAtRest() { return gState.job.jobEnded != 0 || !platform::WorkUnderWay(); }

// After Quit the worker is either finished, finishing a stopped run, or blocked for good waiting
// for a go-ahead that will not come. Only in the first case may the shared tables go.
bool WorkerFinished() {
  platform::WaitServingDialogs(JobAtRest);
  return gState.job.jobEnded != 0;
}

// The display went away: a run whose image file (or drive) is settled keeps its status; one still
// writing, or still waiting for its go-ahead, restored nothing.
int StatusWhenDisplayLost() {
  const RestoreState& s = gState;
  if (s.job.jobEnded || s.job.runSettled) return ExitStatus(s);
  return kStatusStopped;
}

}  // namespace

int KeldMain(int wordCount, char** words) {
  RestoreState& s = gState;
  // Before anything is opened: a closed standard descriptor would be taken by the image file.
  platform::EnsureStandardStreams();
  platform::IgnoreBrokenPipes();
  const size_t count = wordCount > 0 ? static_cast<size_t>(wordCount) : 0;
  switch (ScreenWords(words, count)) {
    case kCommandLineUsage:
      ShowUsage(stdout);
      return std::fflush(stdout) == 0 ? 0 : kStatusStopped;
    case kCommandLineVersion:
      std::printf("keld %s\n", kProgramVersion);
      return std::fflush(stdout) == 0 ? 0 : kStatusStopped;
    case kCommandLineRefused:
      ShowUsage(stderr);
      return kCommandLineRefusedStatus;
    case kCommandLineRun:
      break;
  }
  platform::OsVersionInfo version;
  platform::GetVersionEx(&version);
  if (version.majorVersion != 4 && version.majorVersion != 5) {
    platform::MessageBox(nullptr,
                         "KELD must be run under DOS, Windows 9X/Me, Windows NT4, Windows 2000 or Windows XP.",
                         "Error !!!", platform::kIconWarning);
    return -1;
  }
  s.drive.isNtFamily = version.platformId == platform::kPlatformWin32Nt ? 1 : 0;
  if (s.dialog.messageBuffer == nullptr) {
    s.dialog.messageBuffer = static_cast<char*>(std::malloc(kMessageBufferBytes));
    if (s.dialog.messageBuffer == nullptr) return kStatusNoMemory;
  }
  // The shell has already cut the line into words (and honoured its quotes); the word limit stays.
  ApplyOptions(words, count < kMaxWords ? count : kMaxWords);
  if (s.options.integrityCheck) {
    // Nothing is written in this mode: an image file the words named is not even begun, and the
    // check needs no message buffer.
    DiscardImageFile();
    std::free(s.dialog.messageBuffer);
    s.dialog.messageBuffer = nullptr;
    return CheckIntegrity();
  }

  platform::SetDisplayLostStatus(StatusWhenDisplayLost);
  s.dialog.dialogSemaphore = platform::CreateSemaphore(0, 1, "DialogSemaphore");
  RestoreJobStarts();
  if (!platform::StartThread(RestoreJob, kWorkerStackBytes)) return kStatusNoMemory;
  platform::WaitForSingleObject(s.dialog.dialogSemaphore, kMessageTableWaitMs);
  // A slow medium may hold the table back; a run that ended without one has said why already.
  while (s.parser.messageTableReady == 0) {
    if (s.job.jobEnded) {
      DiscardImageFile();
      ShowEarlyFailure(s.job.jobStatus);
      return s.job.jobStatus;
    }
    platform::WaitForSingleObject(s.dialog.dialogSemaphore, kMessageTableWaitStepMs);
  }

  platform::DialogBoxParam(MainDialogTemplate(), nullptr, MainDlg, 0);
  FinishPrinting();

  const bool finished = WorkerFinished();
  // A finished job has settled its image file; one still waiting for its go-ahead never wrote it.
  DiscardImageFile();
  if (finished) {
    ReleaseTable(&s.parser.messageTable);
    ReleaseTable(&s.parser.textTable);
    delete s.imageOutput.imageFile;
    s.imageOutput.imageFile = nullptr;
    std::free(s.dialog.messageBuffer);
    s.dialog.messageBuffer = nullptr;
  }
  return ExitStatus(gState);
}

}  // namespace keld
