// The restore job on the worker thread.
#include "startup/restore_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/target_drive.h"
#include "payload/decompressor.h"
#include "payload/payload_header.h"
#include "payload/payload_offset.h"
#include "platform/hosts/dialog.h"
#include "platform/media/drives.h"
#include "platform/os/error_map.h"
#include "platform/os/sync.h"
#include "records/image_file_output.h"
#include "records/message_catalogue.h"
#include "records/stream_faults.h"
#include "records/record_parser.h"
#include "core/restore_state.h"
#include "core/job_report.h"
#include "core/status_codes.h"
#include "core/time_limits.h"
#include "ui/control_ids.h"
#include "ui/message_output.h"
#include "ui/progress_band.h"
#include "records/message_rows.h"

namespace keld {

namespace {

// The sounds MessageBeep names by their message box icons: the plain one for a run that succeeded,
// the exclamation for one that failed.
constexpr uint32_t kBeepDone = 0x00;
constexpr uint32_t kBeepExclamation = 0x30;

// The decompressor takes its own file 8 KiB at a time; the stream under it reads from the system in
// pieces of this size, so a large medium's stream costs a few thousand reads, not tens of thousands.
// The buffer outlives every stream that uses it.
constexpr size_t kPayloadReadBytes = 256 * 1024;
char payloadReadBuffer[kPayloadReadBytes];

// The job ends before the dialog exists: the entry shows what happened, so it must wake at once.
void EndEarly() {
  RestoreState& s = gState;
  DiscardImageFile();
  if (s.payload.payloadFile != nullptr) {
    std::fclose(s.payload.payloadFile);
    s.payload.payloadFile = nullptr;
  }
  s.job.jobEnded = 1;
  platform::ReleaseSemaphore(s.dialog.dialogSemaphore, 1);
  ReportJobState(kJobEnded);
}

// Unpacks the header's geometry into gState and decides whether the image is a large medium.
void TakeGeometry() {
  RestoreState& s = gState;
  s.parser.geometry = UnpackGeometry(s.payload.payloadGeometry);
  const uint64_t bytes = static_cast<uint64_t>(s.parser.geometry.bytesPerSector) * TotalSectors(s.parser.geometry);
  s.drive.largeMedium = bytes > kLargeMediumBytes ? kLargeMediumFlag : 0;
  s.parser.cylinderCount = s.parser.geometry.cylinders;
}

void Decompress() {
  RestoreState& s = gState;
  s.parser.currentCylinder = 0;
  s.parser.currentHead = 0;
  int32_t result = StartDecompressor();
  if (result == kStatusOk) {
    StartRecordStream();
    result = DecoderStatus(RunDecompressor(ParseBlock));
    // A stream that ends early, or runs on past its image, must not pass for a whole image.
    if (result == kStatusOk) result = FinishRecordStream();
  }
  s.job.lastResult = result;
  if (s.job.jobStatus == kStatusNotReady) s.job.outcome = kStatusNotReady;
  if (result != kStatusOk && s.job.jobStatus == kStatusOk) s.job.jobStatus = result;
  // A damaged stream closes as a failure even when the last delivery was accepted.
  if (result != kStatusOk && s.job.outcome == kStatusOk) s.job.outcome = result;
  FinishDecompressor();
  platform::InvalidateDialog(s.dialog.dialogWindow.load());
}

// The image file takes the target's place only when the image is whole, its checksum matched and
// nothing stopped the run; otherwise the target stays as it was.
void SettleImageFile() {
  RestoreState& s = gState;
  if (s.imageOutput.imageFile == nullptr) return;
  if (s.job.outcome != kStatusOk || s.job.jobStatus != kStatusOk || s.job.cancelled) {
    DiscardImageFile();
    return;
  }
  if (const int32_t status = CommitImageFile(); status != kStatusOk) {
    s.job.jobStatus = status;
    s.job.outcome = status;
    DiscardImageFile();
  }
}

void ShowChecksumLine() {
  RestoreState& s = gState;
  FormatMessage(s.dialog.messageBuffer, kMessageBufferBytes, kMsgChecksums, "sll", kTitlePrefix,
                static_cast<unsigned long>(s.payload.storedChecksum), static_cast<unsigned long>(s.payload.runningChecksum));
  AddMessage(s.dialog.messageBuffer);
}

// Message 2 blames the diskette for every failure; the line before it names what really went wrong,
// when no line of the run has said so already.
void ShowCause(int writeErrno) {
  RestoreState& s = gState;
  char line[320];
  switch (s.job.jobStatus) {
    case kStatusChecksum:
      std::snprintf(line, sizeof line,
                    "%sThe image does not match its checksum (stored %08lX, restored %08lX): the file is damaged.",
                    kTitlePrefix, static_cast<unsigned long>(s.payload.storedChecksum),
                    static_cast<unsigned long>(s.payload.runningChecksum));
      break;
    case kStatusOk:
    case kStatusStopped:
    case kStatusBadOffset:
    case kStatusCannotOpenFile:   // the image file: "Cannot open" said it
    case kStatusNoMemory:         // also the image file's full volume, said where it happened
    case kStatusNoDrive:          // message 69 named the drive
    case kStatusNotRemovable:
    case kStatusNoRawAccess:
    case kStatusReadFault:        // the stream's fault was shown where it was found
    case kStatusNotReady:
    case kStatusWriteProtected:
    case kStatusImageTooLarge:
      return;
    default:
      if (writeErrno != 0) {
        std::snprintf(line, sizeof line, "%sThe drive refused to write (status %d): %s.", kTitlePrefix,
                      static_cast<int>(s.job.jobStatus), std::strerror(writeErrno));
      } else {
        std::snprintf(line, sizeof line, "%sThe drive refused to write (status %d).", kTitlePrefix,
                      static_cast<int>(s.job.jobStatus));
      }
      break;
  }
  AddMessage(line);
}

void Close(int writeErrno) {
  RestoreState& s = gState;
  // /H asks for the usage text, not for a failed run to read as a success.
  if (s.job.outcome == kStatusOk) {
    platform::MessageBeep(kBeepDone);
    platform::Beep(100, 100);
    AddMessage(Msg(kMsgCompleted));
    if (s.job.testOnly) {
      s.job.testOnly = 0;
    } else {
      AddMessage(Msg(kMsgRemoveDiskette));
    }
    return;
  }
  if (s.job.cancelled) {
    AddMessage(Msg(kMsgInterrupted));
  } else {
    ShowCause(writeErrno);
    switch (s.job.jobStatus) {
      case kStatusNotReady: AddMessage(Msg(kMsgNotReady)); break;
      case kStatusWriteProtected: AddMessage(Msg(kMsgWriteProtected)); break;
      case kStatusImageTooLarge: break;
      default: AddMessage(Msg(kMsgWriteError)); break;
    }
  }
  DrawProgress(50, 100, kColourError);
  platform::MessageBeep(kBeepExclamation);
  platform::Beep(100, 100);
}

}  // namespace

void RestoreJob() {
  RestoreState& s = gState;
  s.job.jobStatus = 0;
  platform::Sleep(kJobStartPauseMs);
  platform::GetModuleFileName(s.payload.modulePath, sizeof s.payload.modulePath);
  s.dialog.threadSem = platform::CreateSemaphore(0, 1, "ThreadSem");

  s.payload.payloadFile = std::fopen(s.payload.modulePath, "rb");
  if (s.payload.payloadFile == nullptr) {
    s.job.lastResult = kStatusCannotOpenFile;
    s.job.jobStatus = kStatusCannotOpenFile;
    EndEarly();
    return;
  }
  std::setvbuf(s.payload.payloadFile, payloadReadBuffer, _IOFBF, sizeof payloadReadBuffer);
  s.job.lastResult = 0;
  const int32_t header = ReadPayloadHeader(s.payload.payloadFile, PayloadOffset());
  if (header == kStatusBadOffset) {
    s.job.jobStatus = kStatusBadOffset;
    EndEarly();
    return;
  }
  s.job.lastResult = header;
  TakeGeometry();
  if (s.job.lastResult != 0) {
    s.job.jobStatus = s.job.lastResult.load();
    s.job.outcome = s.job.lastResult.load();
    EndEarly();  // no message table can exist before the header is whole
    return;
  }
  s.payload.inputBuffer = static_cast<uint8_t*>(std::malloc(kInputBufferBytes));
  if (s.payload.inputBuffer == nullptr) {
    s.job.jobStatus = kStatusNoMemory;
    EndEarly();
    return;
  }
  Decompress();
  // The system's reason for a failed write, taken before the drive's release can replace it.
  const int writeErrno = platform::GetLastErrno();
  std::free(s.payload.inputBuffer);
  s.payload.inputBuffer = nullptr;

  std::free(s.parser.trackBuffer);
  std::free(s.parser.verifyBuffer);
  s.parser.trackBuffer = nullptr;
  s.parser.verifyBuffer = nullptr;
  // Whatever the mode says now, a drive that was opened is let go: a press that changed the mode
  // during the run must not leave it locked.
  if (s.drive.driveOpened) ReleaseDrive();

  if (s.dialog.dialogWindow.load() == nullptr) {
    // The stream failed before the message table was whole: there is no dialog to close.
    EndEarly();
    return;
  }
  if (s.job.outcome == kStatusOk) s.job.outcome = s.job.stopCode.load();
  if (s.payload.hasStoredChecksum && s.payload.storedChecksum != s.payload.runningChecksum && s.job.outcome == kStatusOk) {
    s.job.outcome = kStatusChecksum;
    s.job.lastResult = kStatusChecksum;
    // A damaged image must not leave the program with a success exit code.
    if (s.job.jobStatus == kStatusOk) s.job.jobStatus = kStatusChecksum;
  }
  s.job.runClosed = 1;
  SettleImageFile();
  s.job.runSettled = 1;
  if (s.job.cancelled == 0 && s.payload.checksumComplete) ShowChecksumLine();
  Close(writeErrno);

  platform::DialogHandle dialog = s.dialog.dialogWindow.load();
  platform::EnableWindow(dialog, kIdCancel, false);
  platform::EnableWindow(dialog, kIdQuit, true);
  std::fclose(s.payload.payloadFile);
  s.payload.payloadFile = nullptr;

  if (s.options.driveFromCommandLine && s.options.quickStart && s.job.outcome == kStatusOk && s.options.quitDelaySeconds != 0) {
    platform::Sleep(static_cast<uint32_t>(s.options.quitDelaySeconds) * kMillisecondsPerSecond);
    platform::PostCommand(dialog, kIdQuit);
  }
  s.job.jobRunning = 0;
  s.job.jobEnded = 1;
  ReportJobState(kJobEnded);
}

}  // namespace keld
