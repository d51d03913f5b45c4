// The record stream parser. It is resumable: every position it needs between deliveries lives in
// gState, so a record, a record header or a track may begin in one delivery and end in a later one.
#include "records/record_parser.h"

#include <cstdlib>
#include <cstring>

#include "disk/drive_open.h"
#include "disk/track_writer.h"
#include "payload/image_checksum.h"
#include "payload/le_bytes.h"
#include "payload/substitution_table.h"
#include "platform/os/sync.h"
#include "records/image_file_output.h"
#include "records/message_catalogue.h"
#include "records/stream_faults.h"
#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "core/time_limits.h"
#include "core/track_position.h"
#include "records/message_rows.h"

namespace keld {

namespace {

using layout::kPasswordMarkerRow;
using layout::kTextTableRows;
constexpr uint8_t kRecordHeaderBytes = layout::kTextRecordHeaderBytes;

// Takes the bytes of a text record's header into headerBytes; true once all nine are there.
bool CollectHeader(const uint8_t* block, uint32_t length, uint32_t* pos) {
  RestoreState& s = gState;
  while (s.headerFilled < kRecordHeaderBytes && *pos < length) s.headerBytes[s.headerFilled++] = block[(*pos)++];
  return s.headerFilled == kRecordHeaderBytes;
}

// Allocates a table for the header in headerBytes; the table must hold at least `minimumRows` texts.
int32_t StartTable(TextTable* table, uint32_t minimumRows) {
  RestoreState& s = gState;
  const uint32_t lengthField = ReadLe32(s.headerBytes + layout::kTextRecordLengthAt);
  s.recordCount = ReadLe32(s.headerBytes + layout::kTextRecordCountAt);
  s.headerFilled = 0;
  if (lengthField < layout::kTextRecordCountBytes ||
      lengthField - layout::kTextRecordCountBytes > layout::kMaxTextRecordBytes) {
    return StreamFault(kFaultRecordLength);
  }
  s.recordLength = lengthField - layout::kTextRecordCountBytes;
  s.recordFilled = 0;
  // Each text ends in a NUL inside the body, so no body holds more texts than bytes.
  if (s.recordCount < minimumRows || s.recordCount > s.recordLength) return StreamFault(kFaultRecordCount);
  table->entries = static_cast<char**>(std::calloc(s.recordCount, sizeof(char*)));
  table->body = static_cast<char*>(std::malloc(s.recordLength + 1));
  if (table->entries == nullptr || table->body == nullptr) {
    std::free(table->entries);
    std::free(table->body);
    table->entries = nullptr;
    table->body = nullptr;
    return kStatusNoMemory;
  }
  table->body[s.recordLength] = '\0';
  table->count = s.recordCount;
  table->bodyBytes = s.recordLength;
  return kStatusOk;
}

// Copies body bytes of the current text record; true when the body is complete.
bool CopyBody(TextTable* table, const uint8_t* block, uint32_t length, uint32_t* pos) {
  RestoreState& s = gState;
  const uint32_t needed = s.recordLength - s.recordFilled;
  const uint32_t available = length - *pos;
  const uint32_t take = available < needed ? available : needed;
  std::memcpy(table->body + s.recordFilled, block + *pos, take);
  *pos += take;
  s.recordFilled += take;
  if (s.recordFilled < s.recordLength) return false;
  s.recordFilled = 0;
  return true;
}

// Points entries 1 to count - 1 behind the NULs of the body; every text must end inside the body.
int32_t IndexTable(TextTable* table) {
  uint32_t row = 0;
  table->entries[row++] = table->body;
  for (uint32_t k = 0; k < table->bodyBytes && row <= table->count; ++k) {
    if (table->body[k] != '\0') continue;
    if (row == table->count) return kStatusOk;  // the last text's NUL
    table->entries[row++] = table->body + k + 1;
  }
  // A table with rows missing is never looked at: every lookup falls back to the standard texts.
  std::free(table->entries);
  std::free(table->body);
  *table = TextTable{};
  return StreamFault(kFaultRecordCount);
}

int32_t FinishMessageTable() {
  RestoreState& s = gState;
  s.parseState = kParseTag;
  if (const int32_t status = IndexTable(&s.messageTable); status != kStatusOk) return status;
  s.dialogInit = platform::CreateSemaphore(0, 1, "DialogInit");
  s.messageTableReady = 1;
  platform::ReleaseSemaphore(s.dialogSemaphore, 1);
  platform::WaitForSingleObject(s.dialogInit, kDialogInitWaitMs);
  platform::Sleep(kAfterDialogInitPauseMs);
  ReportJobState(kJobDialogReady);
  return kStatusOk;
}

void ShowText(uint32_t row, uint32_t heading) {
  char* text = gState.textTable.entries[row];
  if (std::strlen(text) >= 2) ReportLine(Msg(heading));
  ReportLines(text);
}

int32_t FinishTextTable() {
  RestoreState& s = gState;
  s.parseState = kParseGoAhead;
  if (const int32_t status = IndexTable(&s.textTable); status != kStatusOk) return status;
  ShowText(kLabelRow, kMsgLabelHeading);
  ShowText(kMessageToUserRow, kMsgMessageHeading);
  ShowText(kTechnicalDataRow, kMsgTechnicalHeading);
  ReportJobState(kJobTextsReady);
  FormatMessage(s.messageBuffer, kMessageBufferBytes, kMsgImageSize, "l", static_cast<unsigned long>(s.imageBytes));
  ReportLine(s.messageBuffer);

  // An image file that was asked for and cannot be written: the run must not turn into a diskette
  // run the user never asked for.
  if (const int32_t refused = RefuseUnusableImageFile(); refused != kStatusOk) return refused;

  if (s.textTable.entries[kPasswordMarkerRow][0] != '\0') {
    s.passwordProtected = 1;
    ReportJobState(kJobPasswordNeeded);
    ReportLine(Msg(kMsgPasswordPrompt));
  } else {
    BuildSubstitutionTable(nullptr);
    s.passwordProtected = 0;
  }
  return kStatusOk;
}

// The track buffers of a run that writes no diskette.
int32_t PrepareFileOrTest() {
  RestoreState& s = gState;
  s.trackBytes = static_cast<uint16_t>(s.geometry.bytesPerSector * s.geometry.sectorsPerTrack);
  s.trackBuffer = static_cast<uint8_t*>(std::calloc(s.trackBytes, 1));
  s.verifyBuffer = static_cast<uint8_t*>(std::calloc(s.trackBytes, 1));
  if (s.trackBuffer == nullptr || s.verifyBuffer == nullptr) return kStatusNoMemory;
  ResetChecksum();
  s.currentCylinder = 0;
  s.currentHead = 0;
  s.forceFormat = 0;
  s.lastResult = 0;
  return kStatusOk;
}

}  // namespace

int32_t PrepareDiskette() {
  RestoreState& s = gState;
  const DriveOpening opened = OpenTargetDrive(s.targetDrive);
  s.lastResult = opened.status;
  if (opened.fit == MediumFit::kRefused) {
    s.jobStatus = opened.status;
    if (opened.status == kStatusImageTooLarge) {
      ReportLine(Msg(kMsgImageTooLarge));
    } else {
      FormatMessage(s.messageBuffer, kMessageBufferBytes, kMsgOpenDriveError, "si", kTitlePrefix,
                    static_cast<unsigned>(opened.status));
      ReportLine(s.messageBuffer);
    }
    return opened.status;
  }
  if (opened.fit == MediumFit::kFormatWhileCopying) s.forceFormat = 1;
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
  platform::WaitForSingleObject(s.threadSem, platform::kInfinite);
  if (s.cancelled) {
    s.outcome = kStatusStopped;
    s.jobStatus = kStatusStopped;
    return kStatusStopped;
  }
  if (const int32_t fault = CheckImageGeometry(); fault != kStatusOk) return fault;
  const int32_t status = (s.testOnly || s.imageFile != nullptr) ? PrepareFileOrTest() : PrepareDiskette();
  if (status != kStatusOk) return status;
  s.parseState = kParseTag;
  s.trackSectors = s.geometry.sectorsPerTrack;
  s.totalSectors = s.sectorsRemaining = TotalSectors(s.geometry);
  s.trackFilled = 0;
  s.imageComplete = 0;
  return kStatusOk;
}

int32_t DisposeTrack() {
  RestoreState& s = gState;
  const uint32_t bytes = static_cast<uint32_t>(s.trackSectors) * s.geometry.bytesPerSector;
  if (s.imageFile != nullptr) {
    s.runningChecksum = UpdateChecksum(s.runningChecksum, s.trackBuffer, static_cast<int32_t>(bytes));
    if (const int32_t status = WriteImageTrack(s.trackBuffer, bytes); status != kStatusOk) return status;
    AdvanceTrackPosition();
  } else if (!s.testOnly) {
    s.lastResult = WriteTrack();
  } else {
    s.runningChecksum = UpdateChecksum(s.runningChecksum, s.trackBuffer, static_cast<int32_t>(bytes));
    AdvanceTrackPosition();
    s.checksumComplete = 1;
  }
  return kStatusOk;
}

int32_t TakeImage(const uint8_t* block, uint32_t length, uint32_t* pos) {
  RestoreState& s = gState;
  if (s.imageComplete) return StreamFault(kFaultImageTooLong);  // bytes past the last track
  if (s.trackSectors > s.sectorsRemaining) s.trackSectors = static_cast<uint16_t>(s.sectorsRemaining);
  const uint32_t needed = static_cast<uint32_t>(s.trackSectors) * s.geometry.bytesPerSector - s.trackFilled;
  const uint32_t available = length - *pos;
  if (available < needed) {
    ApplySubstitution(s.trackBuffer + s.trackFilled, block + *pos, available);
    s.trackFilled += available;
    *pos = length;
    return kStatusOk;
  }
  ApplySubstitution(s.trackBuffer + s.trackFilled, block + *pos, needed);
  if (const int32_t status = DisposeTrack(); status != kStatusOk) return status;
  if (s.lastResult != 0) {
    if (s.jobStatus == 0) s.jobStatus = s.lastResult.load();
    return s.lastResult;
  }
  if (s.largeMedium) {
    ReportProgress(s.totalSectors - s.sectorsRemaining, s.totalSectors, kColourWrite);
  } else {
    ReportProgress(s.currentCylinder <= 1 ? 0u : s.currentCylinder - 1u, s.cylinderCount - 1u, kColourWrite);
  }
  *pos += needed;
  s.trackFilled = 0;
  if (s.trackSectors < s.sectorsRemaining) {
    s.sectorsRemaining -= s.trackSectors;
  } else {
    s.imageComplete = 1;
  }
  return kStatusOk;
}

// Reads the tag of the next record; a text record's header follows, collected by CollectHeader.
int32_t TakeTag(const uint8_t* block, uint32_t* pos) {
  RestoreState& s = gState;
  const uint8_t tag = block[(*pos)++];
  switch (tag) {
    case layout::kRecordPadding:
      return kStatusOk;
    case layout::kRecordMessageTable:
      if (s.messageTable.entries != nullptr) return StreamFault(kFaultRecordOrder);
      break;
    case layout::kRecordTextTable:
      if (s.messageTable.entries == nullptr || s.textTable.entries != nullptr) return StreamFault(kFaultRecordOrder);
      break;
    case layout::kRecordImage:
      if (s.trackBuffer == nullptr) return StreamFault(kFaultRecordOrder);
      s.parseState = kParseImage;
      return kStatusOk;
    default:
      return StreamFault(kFaultUnknownTag);
  }
  s.parseState = tag;
  s.headerBytes[0] = tag;
  s.headerFilled = 1;
  return kStatusOk;
}

}  // namespace

int32_t ParseBlock(const uint8_t* block, uint32_t length) {
  RestoreState& s = gState;
  uint32_t pos = 0;
  s.lastResult = 0;
  s.jobStatus = 0;
  do {
    if (s.cancelled) {
      s.outcome = kStatusStopped;
      s.jobStatus = kStatusStopped;
      return kStatusStopped;
    }
    int32_t status = kStatusOk;
    switch (s.parseState) {
      case kParseTag:
        if (pos < length) status = TakeTag(block, &pos);
        break;
      case kParseMessageHeader:
        if (CollectHeader(block, length, &pos)) {
          status = StartTable(&s.messageTable, kMinimumMessageRows);
          if (status == kStatusOk) s.parseState = kParseMessageBody;
        }
        break;
      case kParseMessageBody:
        if (CopyBody(&s.messageTable, block, length, &pos)) status = FinishMessageTable();
        break;
      case kParseTextHeader:
        if (CollectHeader(block, length, &pos)) {
          status = StartTable(&s.textTable, kTextTableRows);
          if (status == kStatusOk) s.parseState = kParseTextBody;
        }
        break;
      case kParseTextBody:
        if (CopyBody(&s.textTable, block, length, &pos)) status = FinishTextTable();
        break;
      case kParseGoAhead:
        status = GoAhead();
        break;
      case kParseImage:
        if (pos < length) status = TakeImage(block, length, &pos);
        break;
      default:
        status = StreamFault(kFaultUnknownTag);
        break;
    }
    if (status != kStatusOk) {
      if (s.jobStatus == 0) s.jobStatus = status;
      return status;
    }
  } while (pos < length || s.parseState == kParseGoAhead);
  return s.jobStatus;
}

int32_t FinishRecordStream() {
  RestoreState& s = gState;
  if (s.parseState == kParseImage && s.imageComplete) return kStatusOk;
  return StreamFault(kFaultImageTooShort);
}

}  // namespace keld
