// The diskette formats, in one table: each part of the program reads the columns it needs (the
// built-in geometry rows of the payload, the media types of volumes, the sizes of virtual floppies,
// the floppy driver's parameters, the drive classes and BPBs of the emulated DOS device).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/media/volume.h"

namespace platform {

struct DisketteFormat {
  uint32_t cylinders, heads, sectorsPerTrack;
  // The media type of a volume that holds this format, and that formats its tracks. The 21-sector
  // format has no media type of its own: it is the 1.44 MB type with an extended request.
  uint32_t mediaType;
  // Row of the built-in geometry table of the payload, -1 for formats outside it; the BPB columns
  // below are those of that row (zero for the others).
  int geometryRow;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint8_t mediaDescriptor;
  uint16_t sectorsPerFat;
  uint8_t deviceType;  // the DOS device type of a drive made for this format
  // The format of the drive that this diskette is made for (its largest): an index into the table.
  uint8_t driveFormat;
  // The Linux floppy driver's parameters, as its own table gives them for a 3.5" high-density drive:
  // double stepping (40-track formats), gap, data rate, step rate and format gap.
  bool stretch;
  uint8_t gap, rate, spec1, fmtGap;

  constexpr uint64_t Bytes() const { return uint64_t{cylinders} * heads * sectorsPerTrack * 512; }
};

// Row indexes, for the drive-format column.
constexpr uint8_t kFormat360K = 3, kFormat1200K = 5, kFormat1440K = 6, kFormat2880K = 8;

inline constexpr DisketteFormat kDisketteFormats[] = {
    // cyl hd spt  media type                 row spc root media spf dev  drive          stretch gap   rate  spec1 fmtGap
    {40, 1, 8, kMediaF5_160_512, -1, 0, 0, 0, 0, 0, kFormat360K, true, 0x2A, 0x02, 0xDF, 0x50},
    {40, 1, 9, kMediaF5_180_512, -1, 0, 0, 0, 0, 0, kFormat360K, true, 0x2A, 0x02, 0xDF, 0x50},
    {40, 2, 8, kMediaF5_320_512, 0, 2, 112, 0xFF, 1, 0, kFormat360K, true, 0x2A, 0x02, 0xDF, 0x50},
    {40, 2, 9, kMediaF5_360_512, 1, 2, 112, 0xFD, 2, 0, kFormat360K, true, 0x2A, 0x02, 0xDF, 0x50},
    {80, 2, 9, kMediaF3_720_512, 2, 2, 224, 0xF9, 5, 2, kFormat1440K, false, 0x2A, 0x02, 0xDF, 0x50},
    {80, 2, 15, kMediaF5_1Pt2_512, 3, 1, 224, 0xF9, 7, 1, kFormat1200K, false, 0x1B, 0x00, 0xDF, 0x54},
    {80, 2, 18, kMediaF3_1Pt44_512, 4, 1, 224, 0xF0, 9, 7, kFormat1440K, false, 0x1B, 0x00, 0xCF, 0x6C},
    {80, 2, 21, kMediaF3_1Pt44_512, -1, 0, 0, 0, 0, 0, kFormat1440K, false, 0x1C, 0x00, 0xCF, 0x0C},
    {80, 2, 36, kMediaF3_2Pt88_512, 5, 2, 240, 0xF0, 9, 9, kFormat2880K, false, 0x1B, 0x43, 0xAF, 0x54},
};

// The format of the given shape, or null.
constexpr const DisketteFormat* FindDisketteFormat(uint32_t cylinders, uint32_t heads, uint32_t sectorsPerTrack) {
  for (const DisketteFormat& f : kDisketteFormats)
    if (f.cylinders == cylinders && f.heads == heads && f.sectorsPerTrack == sectorsPerTrack) return &f;
  return nullptr;
}

// The first format (the plain request's) of a media type, or null.
constexpr const DisketteFormat* FindDisketteFormatOfMediaType(uint32_t mediaType) {
  for (const DisketteFormat& f : kDisketteFormats)
    if (f.mediaType == mediaType) return &f;
  return nullptr;
}

// The format whose image has exactly `bytes` bytes, or null.
constexpr const DisketteFormat* FindDisketteFormatOfSize(uint64_t bytes) {
  for (const DisketteFormat& f : kDisketteFormats)
    if (f.Bytes() == bytes) return &f;
  return nullptr;
}

// Bytes of the largest diskette that a drive made for `drive` takes (a 1.44 MB drive: 1.68 MB).
constexpr uint64_t LargestDisketteFor(const DisketteFormat& drive) {
  uint64_t largest = drive.Bytes();
  for (const DisketteFormat& f : kDisketteFormats)
    if (&kDisketteFormats[f.driveFormat] == &drive && f.Bytes() > largest) largest = f.Bytes();
  return largest;
}

}  // namespace platform
