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
  const uint32_t heads = gState.geometry.heads;
  if (gState.cylinderCount < kFormatBlockCylinders) {
    uint32_t maximum = heads * gState.cylinderCount;
    ReportProgress(uint32_t{gState.currentCylinder} * heads + gState.currentHead,
                 maximum > 0 ? maximum - 1 : 0, kColourFormat);
  } else {
    ReportProgress(formattedCylinder, gState.cylinderCount - 1u, kColourFormat);
  }
}

// Formats the current track alone, or, at head 0, the cylinders from the mark up to the end of
// their block of ten. 0, or the failed format request's status.
int32_t FormatAhead(const DiskServices& services) {
  if (gState.currentHead != 0) {
    int32_t result = services.formatTrack(gState.currentHead, gState.currentCylinder);
    if (result != 0) return result;
    DrawFormatProgress(gState.currentCylinder);
    return 0;
  }
  if (formatAheadMark < gState.currentCylinder) formatAheadMark = gState.currentCylinder;
  for (uint16_t cylinder = formatAheadMark; cylinder < gState.cylinderCount;) {
    for (uint16_t head = 0; head < gState.geometry.heads && !gState.cancelled; ++head) {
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
  if (gState.currentCylinder != 0 || gState.currentHead != 0) return 0;
  const DiskServices* services = FamilyDiskServices();
  if (services == nullptr) return kStatusNoRawAccess;
  const Geometry& g = gState.geometry;

  if (gState.largeMedium) gState.forceFormat = 0;
  gState.sectorsUnwritten = TotalSectors(g);
  gState.sectorsThisTrack = g.sectorsPerTrack;

  // The product must fit the 16-bit track size; a wrapped size would leave the buffers shorter than
  // the tracks assembled into them.
  const uint32_t trackBytes = uint32_t{g.bytesPerSector} * g.sectorsPerTrack;
  if (trackBytes == 0 || trackBytes > UINT16_MAX) return kStatusNoMemory;
  gState.trackBytes = static_cast<uint16_t>(trackBytes);
  gState.trackBuffer = static_cast<uint8_t*>(std::calloc(trackBytes, 1));
  gState.verifyBuffer = static_cast<uint8_t*>(std::calloc(trackBytes, 1));
  if (gState.trackBuffer == nullptr || gState.verifyBuffer == nullptr) return kStatusNoMemory;

  int32_t prepared = services->prepareMedium();
  if (prepared != 0) return prepared;

  if (!gState.forceFormat && !gState.largeMedium) {
    int32_t result = services->readFirstTrack();
    if (result == kStatusNotReady || result == kStatusWriteProtected) {
      gState.jobStatus = result;
      return result;
    }
    if (result != 0) gState.forceFormat = 1;
  }
  if (gState.forceFormat) BeginFormatWhileCopying(*services);

  ResetChecksum();
  gState.checksumComplete = 0;
  gState.currentCylinder = 0;
  gState.currentHead = 0;
  formatAheadMark = 0;
  return 0;
}

int32_t WriteTrack() {
  const DiskServices* services = FamilyDiskServices();
  if (services == nullptr) return kStatusNoRawAccess;
  const Geometry& g = gState.geometry;

  if (g.sectorsPerTrack > gState.sectorsUnwritten)
    gState.sectorsThisTrack = static_cast<uint16_t>(gState.sectorsUnwritten);
  gState.runningChecksum = UpdateChecksum(gState.runningChecksum, gState.trackBuffer,
                                          int32_t{gState.sectorsThisTrack} * g.bytesPerSector);

  for (;;) {
    if (gState.forceFormat && formatAheadMark <= gState.currentCylinder) {
      int32_t result = FormatAhead(*services);
      if (result != 0) {
        gState.lastResult = result;
        return result;
      }
    }
    int32_t written = services->writeCurrentTrack();
    gState.lastResult = written;
    if (written == 0) break;
    if (gState.forceFormat) {
      gState.jobStatus = kStatusWriteFault;
      return kStatusWriteFault;
    }
    gState.forceFormat = 1;
    BeginFormatWhileCopying(*services);
  }

  AdvanceTrackPosition();
  if (g.sectorsPerTrack >= gState.sectorsUnwritten) {
    gState.currentHead = 0;
    gState.currentCylinder = gState.cylinderCount;
  } else {
    gState.sectorsUnwritten -= g.sectorsPerTrack;
    if (gState.currentHead != 0) return 0;
  }

  if (gState.currentCylinder == gState.cylinderCount) {
    const int32_t outcome = gState.outcome;
    if (outcome == 0 || outcome == kStatusNotReady) {
      gState.checksumComplete = 1;
      return 0;
    }
    ReportLine(Msg(gState.cancelled ? kMsgInterrupted : kMsgWriteError));
    gState.checksumComplete = 0;
    return outcome;
  }
  return 0;
}

}  // namespace keld
