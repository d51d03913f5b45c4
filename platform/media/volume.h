// A raw volume opened by drive spec, with the requests the system's disk code sends to it: lock,
// unlock, dismount, geometry, media types, format tracks (plain and extended), check verify,
// positioned read and write. Every call returns true on success; on failure GetLastError (error_map.h) tells why.
#pragma once

#include <cstdint>

namespace platform {

enum MediaType : uint32_t {
  kMediaUnknown = 0,
  kMediaF5_1Pt2_512 = 1,
  kMediaF3_1Pt44_512 = 2,
  kMediaF3_2Pt88_512 = 3,
  kMediaF3_20Pt8_512 = 4,
  kMediaF3_720_512 = 5,
  kMediaF5_360_512 = 6,
  kMediaF5_320_512 = 7,
  kMediaF5_320_1024 = 8,
  kMediaF5_180_512 = 9,
  kMediaF5_160_512 = 10,
  kMediaRemovable = 11,
  kMediaFixed = 12,
};

struct DriveGeometry {
  uint64_t cylinders = 0;
  uint32_t mediaType = kMediaUnknown;
  uint32_t tracksPerCylinder = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
};

struct FormatParameters {
  uint32_t mediaType = kMediaUnknown;
  uint32_t startCylinderNumber = 0;
  uint32_t endCylinderNumber = 0;
  uint32_t startHeadNumber = 0;
  uint32_t endHeadNumber = 0;
};

constexpr uint32_t kMaxFormatExSectors = 21;

// The extended request: the caller gives the track's layout (sector count, numbering, gap).
struct FormatExParameters {
  uint32_t mediaType = kMediaUnknown;
  uint32_t startCylinderNumber = 0;
  uint32_t endCylinderNumber = 0;
  uint32_t startHeadNumber = 0;
  uint32_t endHeadNumber = 0;
  uint16_t formatGapLength = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t sectorNumber[kMaxFormatExSectors] = {};
};

class Volume {
 public:
  virtual ~Volume() = default;
  // Exclusive use of the medium; refused with kErrorAccessDenied while a file system or another
  // program holds it.
  virtual bool Lock() = 0;
  virtual bool Unlock() = 0;
  // Makes everything written reach the medium and forgets what was known of it. Needs the lock.
  virtual bool Dismount() = 0;
  virtual bool GetGeometry(DriveGeometry* geometry) = 0;
  // The media the drive can take (IOCTL_DISK_GET_MEDIA_TYPES), smallest first: at most `capacity`
  // of them into `types`, their number in `count`. Works without a medium in a diskette drive.
  virtual bool GetMediaTypes(DriveGeometry* types, uint32_t capacity, uint32_t* count) = 0;
  // Bytes the whole medium holds (not only the readable volume on it).
  virtual bool GetLength(uint64_t* bytes) = 0;
  virtual bool FormatTracks(const FormatParameters& parameters) = 0;
  virtual bool FormatTracksEx(const FormatExParameters& parameters) = 0;
  // Whether a medium is in the drive.
  virtual bool CheckVerify() = 0;
  // A read at or past the end of the medium succeeds with fewer bytes (none at all past it).
  virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) = 0;
  virtual bool WriteAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) = 0;
};

// Opens the volume of a drive spec ("a:", "A:", "\\.\a:"). Only removable drives open; fixed disks
// and unknown letters are refused. An empty drive opens: its requests fail with kErrorNotReady.
// Returns nullptr on failure.
Volume* OpenVolume(const char* driveSpec);
void CloseVolume(Volume* volume);

}  // namespace platform
