// The disk services of the NT family: the raw volume of the drive, its track transfers and track
// formatting with the neutral boot sector.
#pragma once

#include <cstdint>

#include "disk/disk_services.h"
#include "platform/media/volume.h"

namespace keld {
namespace nt {

constexpr int kTrackRead = 0;
constexpr int kTrackWrite = 1;

// Opens the volume of a drive spec ("a:") for reading and writing.
platform::Volume* OpenNtVolume(const char* driveSpec);
// Transfers `sectorCount` sectors at (cylinder, head) of the image's layout. A write is read back
// into verifyBuffer and compared. 0, or -1 on any failure.
int32_t NtTrackIo(platform::Volume* volume, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                  uint16_t sectorCount, uint16_t sectorSize, int direction);
// The media type that formats the image's tracks, kMediaUnknown when none does.
uint32_t MediaTypeForImage();
// The neutral boot sector written after formatting the first track, for a media type.
void BuildNeutralBootSector(uint32_t mediaType, uint8_t sector[512]);
// 0, 1 when the format request failed, 2002 when the volume could not be taken again.
int32_t FormatTrack(uint16_t head, uint16_t cylinder);

extern const DiskServices kDiskServices;

}  // namespace nt
}  // namespace keld
