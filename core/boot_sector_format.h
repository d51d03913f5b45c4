// The FAT boot sector's byte layout: the one description that the packer's geometry detection,
// the 9x track writer and keldpack's FAT reader all build on. Offsets count from the sector's first
// byte; every integer is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keld::boot {

constexpr size_t kSectorBytes = 512;

// The sector starts with a jump over the parameter block: EB xx 90 (short jump, NOP) or E9 xx xx.
constexpr size_t kJumpAt = 0;
constexpr uint8_t kShortJump = 0xEB;
constexpr uint8_t kNearJump = 0xE9;
constexpr uint8_t kNop = 0x90;
constexpr size_t kNopAt = 2;

// The BIOS parameter block.
constexpr size_t kParametersAt = 11;
constexpr size_t kBytesPerSectorAt = 11;      // uint16
constexpr size_t kSectorsPerClusterAt = 13;   // uint8
constexpr size_t kReservedSectorsAt = 14;     // uint16
constexpr size_t kFatCountAt = 16;            // uint8
constexpr size_t kRootEntriesAt = 17;         // uint16
constexpr size_t kTotalSectors16At = 19;      // uint16; 0 when the 32-bit count holds the total
constexpr size_t kMediaDescriptorAt = 21;     // uint8
constexpr size_t kSectorsPerFatAt = 22;       // uint16; 0 on FAT32
constexpr size_t kSectorsPerTrackAt = 24;     // uint16
constexpr size_t kHeadsAt = 26;               // uint16
constexpr size_t kHiddenSectorsAt = 28;       // uint32
constexpr size_t kTotalSectors32At = 32;      // uint32
constexpr size_t kFat32SectorsPerFatAt = 36;  // uint32, where FAT32 keeps its FAT's size

// FAT12 and FAT16: the extended parameters, when their signature stands there.
constexpr size_t kExtendedSignatureAt = 38;
constexpr uint8_t kExtendedSignature = 0x29;
constexpr size_t kSerialNumberAt = 39;        // uint32

// The last two bytes: 55 AA.
constexpr size_t kSignatureAt = 510;
constexpr uint8_t kSignatureFirst = 0x55;
constexpr uint8_t kSignatureSecond = 0xAA;
constexpr uint16_t kSignature = 0xAA55;       // the two read as one uint16

}  // namespace keld::boot
