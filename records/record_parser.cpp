// The restorer's record stream parser: it drives the one record stream parser and turns its events
// into the restore's work on gState: the two tables, the texts, the go-ahead and the tracks.
#include "records/record_parser.h"

#include <cstdlib>
#include <cstring>

#include "core/target_drive.h"
#include "payload/image_checksum.h"
#include "payload/substitution_table.h"
#include "platform/os/sync.h"
#include "records/image_file_output.h"
#include "records/message_catalogue.h"
#include "records/record_stream.h"
#include "records/stream_faults.h"
#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "core/time_limits.h"
#include "core/track_position.h"
#include "records/message_rows.h"

namespace keld {

namespace {

// The stream of this run; StartRecordStream begins it anew.
RecordStream recordStream;

using layout::kPasswordMarkerRow;


int32_t FinishMessageTable() {
  RestoreState& s = gState;
  s.parser.parseState = kParseTag;
  s.dialog.dialogInit = platform::CreateSemaphore(0, 1, "DialogInit");
  s.parser.messageTableReady = 1;
  platform::ReleaseSemaphore(s.dialog.dialogSemaphore, 1);
  platform::WaitForSingleObject(s.dialog.dialogInit, kDialogInitWaitMs);
  platform::Sleep(kAfterDialogInitPauseMs);
  ReportJobState(kJobDialogReady);
  return kStatusOk;
}

void ShowText(uint32_t row, uint32_t heading) {
  char* text = gState.parser.textTable.entries[row];
  if (std::strlen(text) >= 2) ReportLine(Msg(heading));
  ReportLines(text);
}

int32_t FinishTextTable() {
  RestoreState& s = gState;
  s.parser.parseState = kParseGoAhead;
  ShowText(kLabelRow, kMsgLabelHeading);
  ShowText(kMessageToUserRow, kMsgMessageHeading);
  ShowText(kTechnicalDataRow, kMsgTechnicalHeading);
  ReportJobState(kJobTextsReady);
  FormatMessage(s.dialog.messageBuffer, kMessageBufferBytes, kMsgImageSize, "l", static_cast<unsigned long>(s.payload.imageBytes));
  ReportLine(s.dialog.messageBuffer);

  // An image file that was asked for and cannot be written: the run must not turn into a diskette
  // run the user never asked for.
  if (const int32_t refused = RefuseUnusableImageFile(); refused != kStatusOk) return refused;

  if (s.parser.textTable.entries[kPasswordMarkerRow][0] != '\0') {
    s.parser.passwordProtected = 1;
    ReportJobState(kJobPasswordNeeded);
    ReportLine(Msg(kMsgPasswordPrompt));
  } else {
    BuildSubstitutionTable(nullptr);
    s.parser.passwordProtected = 0;
  }
  return kStatusOk;
}

// The track buffers of a run that writes no diskette.
int32_t PrepareFileOrTest() {
  RestoreState& s = gState;
  s.parser.trackBytes = static_cast<uint16_t>(s.parser.geometry.bytesPerSector * s.parser.geometry.sectorsPerTrack);
  s.parser.trackBuffer = static_cast<uint8_t*>(std::calloc(s.parser.trackBytes, 1));
  s.parser.verifyBuffer = static_cast<uint8_t*>(std::calloc(s.parser.trackBytes, 1));
  if (s.parser.trackBuffer == nullptr || s.parser.verifyBuffer == nullptr) return kStatusNoMemory;
  ResetChecksum();
  s.parser.currentCylinder = 0;
  s.parser.currentHead = 0;
  s.drive.forceFormat = 0;
  s.job.lastResult = 0;
  return kStatusOk;
}

}  // namespace

int32_t PrepareDiskette() {
  RestoreState& s = gState;
  const DriveOpening opened = OpenTargetDrive(s.options.targetDrive);
  s.job.lastResult = opened.status;
  if (opened.fit == MediumFit::kRefused) {
    s.job.jobStatus = opened.status;
    if (opened.status == kStatusImageTooLarge) {
      ReportLine(Msg(kMsgImageTooLarge));
    } else {
      FormatMessage(s.dialog.messageBuffer, kMessageBufferBytes, kMsgOpenDriveError, "si", kTitlePrefix,
                    static_cast<unsigned>(opened.status));
      ReportLine(s.dialog.messageBuffer);
    }
    return opened.status;
  }
  if (opened.fit == MediumFit::kFormatWhileCopying) s.drive.forceFormat = 1;
  // No track is written without buffers, nor on a medium that something else took meanwhile.
  const int32_t init = InitTrackWriter();
  if (init == kStatusNoMemory || init == kStatusNoRawAccess) return init;
  return kStatusOk;
}

namespace {

int32_t GoAhead() {
  RestoreState& s = gState;
  // The dialog shows what it takes (or, with /Q, gives the go-ahead itself) and releases ThreadSem.
  ReportJobState(kJobGoAheadNeeded);
  platform::WaitForSingleObject(s.dialog.threadSem, platform::kInfinite);
  if (s.job.cancelled) {
    s.job.outcome = kStatusStopped;
    s.job.jobStatus = kStatusStopped;
    return kStatusStopped;
  }
  if (const int32_t fault = CheckImageGeometry(); fault != kStatusOk) return fault;
  const int32_t status = (s.job.testOnly || s.imageOutput.imageFile != nullptr) ? PrepareFileOrTest() : PrepareDiskette();
  if (status != kStatusOk) return status;
  s.parser.parseState = kParseTag;
  s.parser.trackSectors = s.parser.geometry.sectorsPerTrack;
  s.parser.totalSectors = s.parser.sectorsRemaining = TotalSectors(s.parser.geometry);
  s.parser.trackFilled = 0;
  s.parser.imageComplete = 0;
  return kStatusOk;
}

int32_t DisposeTrack() {
  RestoreState& s = gState;
  const uint32_t bytes = static_cast<uint32_t>(s.parser.trackSectors) * s.parser.geometry.bytesPerSector;
  if (s.imageOutput.imageFile != nullptr) {
    s.payload.runningChecksum = UpdateChecksum(s.payload.runningChecksum, s.parser.trackBuffer, static_cast<int32_t>(bytes));
    if (const int32_t status = WriteImageTrack(s.parser.trackBuffer, bytes); status != kStatusOk) return status;
    AdvanceTrackPosition();
  } else if (!s.job.testOnly) {
    s.job.lastResult = WriteTrack();
  } else {
    s.payload.runningChecksum = UpdateChecksum(s.payload.runningChecksum, s.parser.trackBuffer, static_cast<int32_t>(bytes));
    AdvanceTrackPosition();
    s.payload.checksumComplete = 1;
  }
  return kStatusOk;
}

// A track is whole in trackBuffer: it goes to its destination, and the progress band follows.
int32_t EndTrack() {
  RestoreState& s = gState;
  if (const int32_t status = DisposeTrack(); status != kStatusOk) return status;
  if (s.job.lastResult != 0) {
    if (s.job.jobStatus == 0) s.job.jobStatus = s.job.lastResult.load();
    return s.job.lastResult;
  }
  if (s.drive.largeMedium) {
    ReportProgress(s.parser.totalSectors - s.parser.sectorsRemaining, s.parser.totalSectors, kColourWrite);
  } else {
    ReportProgress(s.parser.currentCylinder <= 1 ? 0u : s.parser.currentCylinder - 1u, s.parser.cylinderCount - 1u, kColourWrite);
  }
  s.parser.trackFilled = 0;
  if (s.parser.trackSectors < s.parser.sectorsRemaining) s.parser.sectorsRemaining -= s.parser.trackSectors;
  return kStatusOk;
}

int32_t Stop() {
  RestoreState& s = gState;
  s.job.outcome = kStatusStopped;
  s.job.jobStatus = kStatusStopped;
  return kStatusStopped;
}

TextTable* TableOf(uint8_t tag) {
  return tag == layout::kRecordMessageTable ? &gState.parser.messageTable : &gState.parser.textTable;
}

// Allocates the table of a record whose header was just read: the pointer array and the body with
// a NUL behind it. Its count is set only once every text is there, so that until then every
// lookup falls back to the standard texts.
int32_t StartTable(const RecordEvent& e) {
  TextTable* table = TableOf(e.tag);
  table->entries = static_cast<char**>(std::calloc(e.count, sizeof(char*)));
  table->body = static_cast<char*>(std::malloc(e.bodyBytes + 1));
  if (table->entries == nullptr || table->body == nullptr) {
    std::free(table->entries);
    std::free(table->body);
    *table = TextTable{};
    return kStatusNoMemory;
  }
  table->body[e.bodyBytes] = '\0';
  table->bodyBytes = e.bodyBytes;
  return kStatusOk;
}

int32_t EndTable(const RecordEvent& e) {
  RestoreState& s = gState;
  TableOf(e.tag)->count = e.count;
  if (e.tag == layout::kRecordMessageTable) return FinishMessageTable();
  if (const int32_t status = FinishTextTable(); status != kStatusOk) return status;
  // The go-ahead follows the texts at once, even when the delivery ended with them.
  if (s.job.cancelled) return Stop();
  if (const int32_t status = GoAhead(); status != kStatusOk) return status;
  if (!recordStream.ExpectImage(s.parser.geometry)) return StreamFault(kFaultGeometry);
  return kStatusOk;
}

int32_t Refused(const RecordEvent& e) {
  // A table with rows missing is never looked at: every lookup falls back to the standard texts.
  if (e.fault == kFaultRecordCount) {
    TextTable* table = TableOf(e.tag);
    std::free(table->entries);
    std::free(table->body);
    *table = TextTable{};
  }
  return StreamFault(e.fault);
}

int32_t TakeEvent(const RecordEvent& e) {
  RestoreState& s = gState;
  switch (e.kind) {
    case RecordEventKind::kRecordStarted:
      s.parser.parseState = e.tag == layout::kRecordMessageTable ? kParseMessageBody : kParseTextBody;
      return StartTable(e);
    case RecordEventKind::kTableRow: {
      TextTable* table = TableOf(e.tag);
      table->entries[e.row] = table->body + e.offset;
      return kStatusOk;
    }
    case RecordEventKind::kBodyBytes:
      std::memcpy(TableOf(e.tag)->body + e.offset, e.data, e.size);
      return kStatusOk;
    case RecordEventKind::kRecordEnded:
      return EndTable(e);
    case RecordEventKind::kImageStarted:
      s.parser.parseState = kParseImage;
      return kStatusOk;
    case RecordEventKind::kTrackBytes:
      s.parser.trackSectors = e.trackSectors;
      ApplySubstitution(s.parser.trackBuffer + s.parser.trackFilled, e.data, e.size);
      s.parser.trackFilled += e.size;
      return e.trackEnds ? EndTrack() : kStatusOk;
    case RecordEventKind::kImageComplete:
      s.parser.imageComplete = 1;
      return kStatusOk;
    case RecordEventKind::kRefused:
      return Refused(e);
    case RecordEventKind::kNeedInput:
      break;
  }
  return kStatusOk;
}

}  // namespace

void StartRecordStream() { recordStream = RecordStream{}; }

int32_t ParseBlock(const uint8_t* block, uint32_t length) {
  RestoreState& s = gState;
  s.job.lastResult = 0;
  s.job.jobStatus = 0;
  if (s.job.cancelled) return Stop();
  recordStream.Feed(block, length);
  for (RecordEvent e = recordStream.Next(); e.kind != RecordEventKind::kNeedInput; e = recordStream.Next()) {
    if (s.job.cancelled) return Stop();
    if (const int32_t status = TakeEvent(e); status != kStatusOk) {
      if (s.job.jobStatus == 0) s.job.jobStatus = status;
      return status;
    }
  }
  return s.job.jobStatus;
}

int32_t FinishRecordStream() {
  if (recordStream.Ended()) return kStatusOk;
  return StreamFault(kFaultImageTooShort);
}

}  // namespace keld
