// The media that volumes (and the emulated devices of the other system family) act on: a virtual
// floppy backed by a file, a Linux floppy drive, a Linux removable block device. Calls return true
// on success and set the last error (error_map.h) on failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct MediumGeometry {
  bool diskette = true;  // a diskette format; false for a larger removable medium
  uint32_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
  uint64_t bytes = 0;
};

// The byte a format lays down in every sector.
constexpr uint8_t kFormatFillByte = 0xF6;

// One track to format: where it lies in which layout, and how its sectors are laid down.
struct TrackLayout {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t cylinders = 0;
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 512;
  uint8_t gapLength = 0;         // 0: the drive's usual gap for the format
  uint8_t fillByte = kFormatFillByte;
  const uint16_t* sectorNumbers = nullptr;  // sectorsPerTrack numbers in track order; null: 1, 2, ...
};

class Medium {
 public:
  virtual ~Medium() = default;
  virtual bool Claim() = 0;
  virtual void Unclaim() = 0;
  // What the medium in the drive is; fails with kErrorNotReady (empty drive) or
  // kErrorUnrecognizedMedia (unformatted).
  virtual bool Sense(MediumGeometry* geometry) = 0;
  // The format the drive is made for (its largest diskette format, or for a drive of larger media
  // the medium in it): what the drive's default parameters describe. Works without a medium.
  virtual bool DriveFormat(MediumGeometry* geometry) = 0;
  // Bytes of the whole medium.
  virtual bool Length(uint64_t* bytes) = 0;
  virtual bool Present() = 0;
  virtual bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) = 0;
  virtual bool Write(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) = 0;
  virtual bool FormatTrack(const TrackLayout& layout) = 0;
  // Pushes what was written out to the medium and drops cached knowledge of it.
  virtual bool Flush() = 0;
};

// How a medium is opened: a source that is only read (a diskette being compared or packed) is
// opened for reading, so that nothing done to it can write it.
enum class MediumAccess { kReadWrite, kReadOnly };

// The medium behind a drive letter, by what the drives seam maps the letter to (with the faults a
// test planted for its path, medium_faults.h).
std::unique_ptr<Medium> OpenMedium(char letter, MediumAccess access = MediumAccess::kReadWrite);

// A removable device named by its path (/dev/fd0, /dev/sdc): the floppy controller's drives and
// removable block devices. A fixed disk, a partition or anything else: nullptr with the reason.
std::unique_ptr<Medium> OpenRemovableDevice(const std::string& path, std::string* refusal,
                                            MediumAccess access = MediumAccess::kReadWrite);

// The diskette format of an image of `bytes` bytes; a larger medium gets a geometry of 512-byte
// sectors. False for a size that is no diskette format and too small for a larger medium.
bool GeometryFromSize(uint64_t bytes, MediumGeometry* geometry);
// A medium addressed by sector alone (not a diskette whatever its size): 512-byte sectors counted
// in a nominal track layout.
MediumGeometry SectorGeometry(uint64_t bytes);
// The format of the drive that takes diskettes of this size (a 1.44 MB drive for a 720 KB
// diskette); a 1.44 MB drive for a size that is no diskette's.
MediumGeometry DriveGeometryForSize(uint64_t bytes);
// Sense for media whose format follows from their size alone (files, block devices).
bool SenseFromLength(Medium& medium, MediumGeometry* geometry);

// The backends, one file each.
std::unique_ptr<Medium> OpenVirtualFloppy(const std::string& path, MediumAccess access = MediumAccess::kReadWrite);
std::unique_ptr<Medium> OpenLinuxFloppy(const std::string& device, MediumAccess access = MediumAccess::kReadWrite);
std::unique_ptr<Medium> OpenLinuxBlockDevice(const std::string& device,
                                             MediumAccess access = MediumAccess::kReadWrite);
// Whether a device number (a dev_t) is one of the floppy controller's drives.
bool IsFloppyControllerDevice(uint64_t deviceNumber);
// The backend of a block device: the floppy driver's for the floppy controller's drives, the block
// backend for the others.
std::unique_ptr<Medium> OpenDeviceMedium(const std::string& device, uint64_t deviceNumber,
                                         MediumAccess access = MediumAccess::kReadWrite);

}  // namespace platform
