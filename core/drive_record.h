// The disk services' part of the shared record: the family, the opened drive's handles and
// parameter blocks, and how the track writer writes onto it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/disk_geometry.h"

namespace platform {
class Volume;
class Vwin32Device;
}  // namespace platform

namespace keld {

constexpr size_t kDeviceParamsBytes = 296;  // the DOS DEVICEPARAMS record of the 9x family
constexpr size_t kDiskIoPacketBytes = 10;   // the DOS DISKIO packet of absolute sector requests

struct DriveRecord {
  int isNtFamily = 0;  // the entry, from the system's version: which family's disk services run
  // Format every track while copying: the command line (/F), the parser (from the drive opening,
  // cleared for a file or Test only run), the track writer and the 9x family's medium check.
  std::atomic<int> forceFormat{0};
  // A medium beyond the diskette sizes: the restore job from the image's size, the drive openings
  // from the medium found.
  std::atomic<int32_t> largeMedium{0};
  std::atomic<int> driveOpened{0};  // the drive openings; cleared by the release

  // Written by the track writer.
  uint16_t sectorsThisTrack = 0;
  uint32_t sectorsUnwritten = 0;  // image sectors not yet written (both families' track writers)

  // The NT family's drive opening and format code.
  platform::Volume* deviceHandle = nullptr;
  // The 9x family's drive opening, disk services and DOS requests.
  platform::Vwin32Device* vwin32Handle = nullptr;
  int useDosSectorIo = 0;
  uint8_t* bootBuffer = nullptr;
  int paramsChanged = 0;
  uint8_t deviceParams[kDeviceParamsBytes] = {};       // the block of the 9x parameter requests
  uint8_t savedDeviceParams[kDeviceParamsBytes] = {};  // the drive's, restored at the release
  uint8_t deviceBpb[kBootParameterBytes] = {};         // the BPB of the last get request
  uint8_t diskIoPacket[kDiskIoPacketBytes] = {};
};

}  // namespace keld
