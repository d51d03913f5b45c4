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

// The decompressor takes its own file 8 KiB at a time; the stream under it reads from the system in
// pieces of this size, so a large medium's stream costs a few thousand reads, not tens of thousands.
// The buffer outlives every stream that uses it.
constexpr size_t kPayloadReadBytes = 256 * 1024;
char payloadReadBuffer[kPayloadReadBytes];

// The job ends before the dialog exists: the entry shows what happened, so it must wake at once.
void EndEarly() {
  RestoreState& s = gState;
  DiscardImageFile();
  if (s.payloadFile != nullptr) {
    std::fclose(s.payloadFile);
    s.payloadFile = nullptr;
  }
  s.jobEnded = 1;
  platform::ReleaseSemaphore(s.dialogSemaphore, 1);
  ReportJobState(kJobEnded);
}

// Unpacks the header's geometry into gState and decides whether the image is a large medium.
void TakeGeometry() {
  RestoreState& s = gState;
  s.geometry = UnpackGeometry(s.payloadGeometry);
  const uint64_t bytes = static_cast<uint64_t>(s.geometry.bytesPerSector) * TotalSectors(s.geometry);
  s.largeMedium = bytes > kLargeMediumBytes ? kLargeMediumFlag : 0;
  s.cylinderCount = s.geometry.cylinders;
}

void Decompress() {
  RestoreState& s = gState;
  s.currentCylinder = 0;
  s.currentHead = 0;
  int32_t result = StartDecompressor();
  if (result == kStatusOk) {
    StartRecordStream();
    result = DecoderStatus(RunDecompressor(ParseBlock));
    // A stream that ends early, or runs on past its image, must not pass for a whole image.
    if (result == kStatusOk) result = FinishRecordStream();
  }
  s.lastResult = result;
  if (s.jobStatus == kStatusNotReady) s.outcome = kStatusNotReady;
  if (result != kStatusOk && s.jobStatus == kStatusOk) s.jobStatus = result;
  // A damaged stream closes as a failure even when the last delivery was accepted.
  if (result != kStatusOk && s.outcome == kStatusOk) s.outcome = result;
  FinishDecompressor();
  platform::InvalidateDialog(s.dialogWindow.load());
}

// The image file takes the target's place only when the image is whole, its checksum matched and
// nothing stopped the run; otherwise the target stays as it was.
void SettleImageFile() {
  RestoreState& s = gState;
  if (s.imageFile == nullptr) return;
  if (s.outcome != kStatusOk || s.jobStatus != kStatusOk || s.cancelled) {
    DiscardImageFile();
    return;
  }
  if (const int32_t status = CommitImageFile(); status != kStatusOk) {
    s.jobStatus = status;
    s.outcome = status;
    DiscardImageFile();
  }
}

void ShowChecksumLine() {
  RestoreState& s = gState;
  FormatMessage(s.messageBuffer, kMessageBufferBytes, kMsgChecksums, "sll", kTitlePrefix,
                static_cast<unsigned long>(s.storedChecksum), static_cast<unsigned long>(s.runningChecksum));
  AddMessage(s.messageBuffer);
}

// Message 2 blames the diskette for every failure; the line before it names what really went wrong,
// when no line of the run has said so already.
void ShowCause(int writeErrno) {
  RestoreState& s = gState;
  char line[320];
  switch (s.jobStatus) {
    case kStatusChecksum:
      std::snprintf(line, sizeof line,
                    "%sThe image does not match its checksum (stored %08lX, restored %08lX): the file is damaged.",
                    kTitlePrefix, static_cast<unsigned long>(s.storedChecksum),
                    static_cast<unsigned long>(s.runningChecksum));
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
                      static_cast<int>(s.jobStatus), std::strerror(writeErrno));
      } else {
        std::snprintf(line, sizeof line, "%sThe drive refused to write (status %d).", kTitlePrefix,
                      static_cast<int>(s.jobStatus));
      }
      break;
  }
  AddMessage(line);
}

void Close(int writeErrno) {
  RestoreState& s = gState;
  // /H asks for the usage text, not for a failed run to read as a success.
  if (s.outcome == kStatusOk) {
    platform::MessageBeep(0);
    platform::Beep(100, 100);
    AddMessage(Msg(kMsgCompleted));
    if (s.testOnly) {
      s.testOnly = 0;
    } else {
      AddMessage(Msg(kMsgRemoveDiskette));
    }
    return;
  }
  if (s.cancelled) {
    AddMessage(Msg(kMsgInterrupted));
  } else {
    ShowCause(writeErrno);
    switch (s.jobStatus) {
      case kStatusNotReady: AddMessage(Msg(kMsgNotReady)); break;
      case kStatusWriteProtected: AddMessage(Msg(kMsgWriteProtected)); break;
      case kStatusImageTooLarge: break;
      default: AddMessage(Msg(kMsgWriteError)); break;
    }
  }
  DrawProgress(50, 100, kColourError);
  platform::MessageBeep(0x30);
  platform::Beep(100, 100);
}

}  // namespace

void RestoreJob() {
  RestoreState& s = gState;
  s.jobStatus = 0;
  platform::Sleep(kJobStartPauseMs);
  platform::GetModuleFileName(s.modulePath, sizeof s.modulePath);
  s.threadSem = platform::CreateSemaphore(0, 1, "ThreadSem");

  s.payloadFile = std::fopen(s.modulePath, "rb");
  if (s.payloadFile == nullptr) {
    s.lastResult = kStatusCannotOpenFile;
    s.jobStatus = kStatusCannotOpenFile;
    EndEarly();
    return;
  }
  std::setvbuf(s.payloadFile, payloadReadBuffer, _IOFBF, sizeof payloadReadBuffer);
  s.lastResult = 0;
  const int32_t header = ReadPayloadHeader(s.payloadFile, PayloadOffset());
  if (header == kStatusBadOffset) {
    s.jobStatus = kStatusBadOffset;
    EndEarly();
    return;
  }
  s.lastResult = header;
  TakeGeometry();
  if (s.lastResult != 0) {
    s.jobStatus = s.lastResult.load();
    s.outcome = s.lastResult.load();
    EndEarly();  // no message table can exist before the header is whole
    return;
  }
  s.inputBuffer = static_cast<uint8_t*>(std::malloc(kInputBufferBytes));
  if (s.inputBuffer == nullptr) {
    s.jobStatus = kStatusNoMemory;
    EndEarly();
    return;
  }
  Decompress();
  // The system's reason for a failed write, taken before the drive's release can replace it.
  const int writeErrno = platform::GetLastErrno();
  std::free(s.inputBuffer);
  s.inputBuffer = nullptr;

  std::free(s.trackBuffer);
  std::free(s.verifyBuffer);
  s.trackBuffer = nullptr;
  s.verifyBuffer = nullptr;
  // Whatever the mode says now, a drive that was opened is let go: a press that changed the mode
  // during the run must not leave it locked.
  if (s.driveOpened) ReleaseDrive();

  if (s.dialogWindow.load() == nullptr) {
    // The stream failed before the message table was whole: there is no dialog to close.
    EndEarly();
    return;
  }
  if (s.outcome == kStatusOk) s.outcome = s.stopCode.load();
  if (s.hasStoredChecksum && s.storedChecksum != s.runningChecksum && s.outcome == kStatusOk) {
    s.outcome = kStatusChecksum;
    s.lastResult = kStatusChecksum;
    // A damaged image must not leave the program with a success exit code.
    if (s.jobStatus == kStatusOk) s.jobStatus = kStatusChecksum;
  }
  s.runClosed = 1;
  SettleImageFile();
  s.runSettled = 1;
  if (s.cancelled == 0 && s.checksumComplete) ShowChecksumLine();
  Close(writeErrno);

  platform::DialogHandle dialog = s.dialogWindow.load();
  platform::EnableWindow(dialog, kIdCancel, false);
  platform::EnableWindow(dialog, kIdQuit, true);
  std::fclose(s.payloadFile);
  s.payloadFile = nullptr;

  if (s.driveFromCommandLine && s.quickStart && s.outcome == kStatusOk && s.quitDelaySeconds != 0) {
    platform::Sleep(static_cast<uint32_t>(s.quitDelaySeconds) * kMillisecondsPerSecond);
    platform::PostCommand(dialog, kIdQuit);
  }
  s.jobRunning = 0;
  s.jobEnded = 1;
  ReportJobState(kJobEnded);
}

}  // namespace keld
