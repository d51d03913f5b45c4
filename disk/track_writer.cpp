// The track writer: puts the image on the diskette one track at a time, formatting ahead of the
// write position in blocks of ten cylinders when the diskette needs it, and trying each track at
// most twice.
#include "core/target_drive.h"

#include <cstdlib>

#include "disk/disk_services.h"
#include "payload/image_checksum.h"
#include "records/message_catalogue.h"
#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "core/track_position.h"
#include "records/message_rows.h"

namespace keld {
namespace {

constexpr uint16_t kFormatBlockCylinders = 10;

// The writer's own position, set up again by every InitTrackWriter.
uint16_t formatAheadMark = 0;   // first cylinder that format while copying has not reached yet

void BeginFormatWhileCopying(const DiskServices& services) {
  ReportLine(Msg(kMsgFormattingWhileCopying));
  services.formatWhileCopyingBegins();
}

void DrawFormatProgress(uint16_t formattedCylinder) {
  const uint32_t heads = gState.parser.geometry.heads;
  if (gState.parser.cylinderCount < kFormatBlockCylinders) {
    uint32_t maximum = heads * gState.parser.cylinderCount;
    ReportProgress(uint32_t{gState.parser.currentCylinder} * heads + gState.parser.currentHead,
                 maximum > 0 ? maximum - 1 : 0, kColourFormat);
  } else {
    ReportProgress(formattedCylinder, gState.parser.cylinderCount - 1u, kColourFormat);
  }
}

// Formats the current track alone, or, at head 0, the cylinders from the mark up to the end of
// their block of ten. 0, or the failed format request's status.
int32_t FormatAhead(const DiskServices& services) {
  if (gState.parser.currentHead != 0) {
    int32_t result = services.formatTrack(gState.parser.currentHead, gState.parser.currentCylinder);
    if (result != 0) return result;
    DrawFormatProgress(gState.parser.currentCylinder);
    return 0;
  }
  if (formatAheadMark < gState.parser.currentCylinder) formatAheadMark = gState.parser.currentCylinder;
  for (uint16_t cylinder = formatAheadMark; cylinder < gState.parser.cylinderCount;) {
    for (uint16_t head = 0; head < gState.parser.geometry.heads && !gState.job.cancelled; ++head) {
      int32_t result = services.formatTrack(head, cylinder);
      if (result != 0) return result;
      DrawFormatProgress(cylinder);
    }
    ++cylinder;
    formatAheadMark = cylinder;
    if (cylinder % kFormatBlockCylinders == 0) break;
  }
  return 0;
}

}  // namespace

int32_t InitTrackWriter() {
  if (gState.parser.currentCylinder != 0 || gState.parser.currentHead != 0) return 0;
  const DiskServices* services = FamilyDiskServices();
  if (services == nullptr) return kStatusNoRawAccess;
  const Geometry& g = gState.parser.geometry;

  if (gState.drive.largeMedium) gState.drive.forceFormat = 0;
  gState.drive.sectorsUnwritten = TotalSectors(g);
  gState.drive.sectorsThisTrack = g.sectorsPerTrack;

  // The product must fit the 16-bit track size; a wrapped size would leave the buffers shorter than
  // the tracks assembled into them.
  const uint32_t trackBytes = uint32_t{g.bytesPerSector} * g.sectorsPerTrack;
  if (trackBytes == 0 || trackBytes > UINT16_MAX) return kStatusNoMemory;
  gState.parser.trackBytes = static_cast<uint16_t>(trackBytes);
  gState.parser.trackBuffer = static_cast<uint8_t*>(std::calloc(trackBytes, 1));
  gState.parser.verifyBuffer = static_cast<uint8_t*>(std::calloc(trackBytes, 1));
  if (gState.parser.trackBuffer == nullptr || gState.parser.verifyBuffer == nullptr) return kStatusNoMemory;

  int32_t prepared = services->prepareMedium();
  if (prepared != 0) return prepared;

  if (!gState.drive.forceFormat && !gState.drive.largeMedium) {
    int32_t result = services->readFirstTrack();
    if (result == kStatusNotReady || result == kStatusWriteProtected) {
      gState.job.jobStatus = result;
      return result;
    }
    if (result != 0) gState.drive.forceFormat = 1;
  }
  if (gState.drive.forceFormat) BeginFormatWhileCopying(*services);

  ResetChecksum();
  gState.payload.checksumComplete = 0;
  gState.parser.currentCylinder = 0;
  gState.parser.currentHead = 0;
  formatAheadMark = 0;
  return 0;
}

int32_t WriteTrack() {
  const DiskServices* services = FamilyDiskServices();
  if (services == nullptr) return kStatusNoRawAccess;
  const Geometry& g = gState.parser.geometry;

  if (g.sectorsPerTrack > gState.drive.sectorsUnwritten)
    gState.drive.sectorsThisTrack = static_cast<uint16_t>(gState.drive.sectorsUnwritten);
  gState.payload.runningChecksum = UpdateChecksum(gState.payload.runningChecksum, gState.parser.trackBuffer,
                                          int32_t{gState.drive.sectorsThisTrack} * g.bytesPerSector);

  for (;;) {
    if (gState.drive.forceFormat && formatAheadMark <= gState.parser.currentCylinder) {
      int32_t result = FormatAhead(*services);
      if (result != 0) {
        gState.job.lastResult = result;
        return result;
      }
    }
    int32_t written = services->writeCurrentTrack();
    gState.job.lastResult = written;
    if (written == 0) break;
    if (gState.drive.forceFormat) {
      gState.job.jobStatus = kStatusWriteFault;
      return kStatusWriteFault;
    }
    gState.drive.forceFormat = 1;
    BeginFormatWhileCopying(*services);
  }

  AdvanceTrackPosition();
  if (g.sectorsPerTrack >= gState.drive.sectorsUnwritten) {
    gState.parser.currentHead = 0;
    gState.parser.currentCylinder = gState.parser.cylinderCount;
  } else {
    gState.drive.sectorsUnwritten -= g.sectorsPerTrack;
    if (gState.parser.currentHead != 0) return 0;
  }

  if (gState.parser.currentCylinder == gState.parser.cylinderCount) {
    const int32_t outcome = gState.job.outcome;
    if (outcome == 0 || outcome == kStatusNotReady) {
      gState.payload.checksumComplete = 1;
      return 0;
    }
    ReportLine(Msg(gState.job.cancelled ? kMsgInterrupted : kMsgWriteError));
    gState.payload.checksumComplete = 0;
    return outcome;
  }
  return 0;
}

}  // namespace keld
