// The raw volume of a drive: the requests of the disk code carried out on the drive's medium.
// Which letters get such a volume is the system's choice (volume_open_*.cpp).
#include "platform/media/volume.h"
#include "platform/media/medium_volume.h"

#include <cctype>
#include <cstring>
#include <string>
#include <memory>

#include "platform/media/diskette_formats.h"
#include "platform/media/drives.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"

namespace platform {
namespace {

// The 21-sector format reports the 1.44 MB media type; it is formatted only through the extended
// request, which names its own sector count.
uint32_t MediaTypeOf(const MediumGeometry& g) {
  // A medium that is not a diskette, such as a memory card or a loop device, reports the removable
  // type whatever its size; a diskette shape that no table entry matches reports the unknown type.
  if (!g.diskette) return kMediaRemovable;
  const DisketteFormat* f = FindDisketteFormat(g.cylinders, g.heads, g.sectorsPerTrack);
  return f != nullptr ? f->mediaType : kMediaUnknown;
}

// Carries each Volume request to the one Medium it owns. locked_ records whether this volume took
// the medium's claim, so Unlock, Dismount and the destructor act only on a claim taken here.
class MediumVolume : public Volume {
 public:
  explicit MediumVolume(std::unique_ptr<Medium> medium) : medium_(std::move(medium)) {}
  ~MediumVolume() override {
    // A volume closed while still locked gives up its claim here, so the device is not left held
    // by an exclusive handle.
    if (locked_) medium_->Unclaim();
  }

  bool Lock() override {
    // A second Lock succeeds without calling Claim again, so one Unlock always releases it.
    if (locked_) return true;
    if (!medium_->Claim()) return false;
    locked_ = true;
    return true;
  }
  bool Unlock() override {
    if (!locked_) {
      SetLastError(kErrorNotLocked);
      return false;
    }
    medium_->Unclaim();
    locked_ = false;
    return true;
  }
  bool Dismount() override {
    // Only what we hold: dropping a medium from under a file system would corrupt it.
    if (!locked_) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    // Dismount only flushes what was written to the medium; the medium stays open and claimed
    // until Unlock.
    return medium_->Flush();
  }
  bool GetGeometry(DriveGeometry* geometry) override {
    MediumGeometry g;
    if (!medium_->Sense(&g)) return false;
    geometry->cylinders = g.cylinders;
    geometry->mediaType = MediaTypeOf(g);
    geometry->tracksPerCylinder = g.heads;
    geometry->sectorsPerTrack = g.sectorsPerTrack;
    geometry->bytesPerSector = g.bytesPerSector;
    return true;
  }
  // A diskette drive takes the diskettes made for its kind of drive (a 1.44 MB drive the 720 KB,
  // 1.44 MB and 1.68 MB formats); a drive of larger media the medium in it.
  bool GetMediaTypes(DriveGeometry* types, uint32_t capacity, uint32_t* count) override {
    *count = 0;
    MediumGeometry drive;
    if (!medium_->DriveFormat(&drive)) return false;
    // add fills types in order and stops quietly at capacity, so count never passes it: with
    // capacity 2 and three formats, count is 2 and the call still returns true.
    auto add = [&](const MediumGeometry& g) {
      if (*count >= capacity) return;
      DriveGeometry& t = types[(*count)++];
      t.cylinders = g.cylinders;
      t.mediaType = MediaTypeOf(g);
      t.tracksPerCylinder = g.heads;
      t.sectorsPerTrack = g.sectorsPerTrack;
      t.bytesPerSector = g.bytesPerSector;
    };
    const DisketteFormat* own =
        drive.diskette ? FindDisketteFormat(drive.cylinders, drive.heads, drive.sectorsPerTrack) : nullptr;
    // A drive that is not a diskette drive, or whose shape no table entry matches, lists just its
    // own geometry.
    if (own == nullptr) {
      add(drive);
      return true;
    }
    // Every table format whose driveFormat index points at the drive's own entry is listed, in
    // table order.
    for (const DisketteFormat& f : kDisketteFormats) {
      if (&kDisketteFormats[f.driveFormat] != own) continue;
      add({true, f.cylinders, f.heads, f.sectorsPerTrack, 512, f.Bytes()});
    }
    return true;
  }
  bool GetLength(uint64_t* bytes) override { return medium_->Length(bytes); }
  bool FormatTracks(const FormatParameters& p) override {
    // The plain request takes its sector count from the media type's table entry and passes gap 0
    // and no sector numbers.
    const DisketteFormat* f = FindDisketteFormatOfMediaType(p.mediaType);
    if (f == nullptr) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    return FormatRange(p.startCylinderNumber, p.endCylinderNumber, p.startHeadNumber,
                       p.endHeadNumber, *f, f->sectorsPerTrack, 0, nullptr);
  }
  bool FormatTracksEx(const FormatExParameters& p) override {
    const DisketteFormat* f = FindDisketteFormatOfMediaType(p.mediaType);
    // Sector count must be 1 to kMaxFormatExSectors, and the gap must fit the byte that
    // TrackLayout carries.
    if (f == nullptr || p.sectorsPerTrack == 0 || p.sectorsPerTrack > kMaxFormatExSectors ||
        p.formatGapLength > 255) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    return FormatRange(p.startCylinderNumber, p.endCylinderNumber, p.startHeadNumber,
                       p.endHeadNumber, *f, p.sectorsPerTrack,
                       static_cast<uint8_t>(p.formatGapLength), p.sectorNumber);
  }
  bool CheckVerify() override { return medium_->Present(); }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    return medium_->Read(offset, buffer, length, transferred);
  }
  bool WriteAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) override {
    return medium_->Write(offset, buffer, length, transferred);
  }

 private:
  bool FormatRange(uint32_t firstCylinder, uint32_t lastCylinder, uint32_t firstHead,
                   uint32_t lastHead, const DisketteFormat& f, uint32_t sectorsPerTrack, uint8_t gap,
                   const uint16_t* numbers) {
    // Ranges are inclusive and checked against the table format, not the medium: for 80 cylinders
    // and 2 heads, the last cylinder is 79 and the last head is 1.
    if (firstCylinder > lastCylinder || lastCylinder >= f.cylinders || firstHead > lastHead ||
        lastHead >= f.heads) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    // Tracks go cylinder by cylinder, each head in turn. The first failing track ends the loop
    // with the medium's error set, and the tracks before it stay formatted.
    for (uint32_t c = firstCylinder; c <= lastCylinder; ++c) {
      for (uint32_t h = firstHead; h <= lastHead; ++h) {
        TrackLayout t;
        t.cylinder = c;
        t.head = h;
        t.cylinders = f.cylinders;
        t.heads = f.heads;
        t.sectorsPerTrack = sectorsPerTrack;
        t.gapLength = gap;
        t.sectorNumbers = numbers;
        if (!medium_->FormatTrack(t)) return false;
      }
    }
    return true;
  }

  std::unique_ptr<Medium> medium_;
  bool locked_ = false;
};

}  // namespace

char VolumeLetter(const char* spec) {
  if (spec == nullptr) return 0;
  // The "\\.\" prefix is dropped first, so "\\.\a:" gives 'A'. An empty spec fails the isalpha
  // test before spec[1] is read.
  if (std::strncmp(spec, "\\\\.\\", 4) == 0) spec += 4;
  if (!std::isalpha(static_cast<unsigned char>(spec[0])) || spec[1] != ':') return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(spec[0])));
}

// The caller owns the returned volume and gives it back through CloseVolume, whose delete runs the
// destructor and so releases any claim still held.
Volume* NewMediumVolume(std::unique_ptr<Medium> medium) { return new MediumVolume(std::move(medium)); }

void CloseVolume(Volume* volume) { delete volume; }

}  // namespace platform
