// The names and stamps of FAT directory entries: 8.3 short names with their case bits, the long
// (VFAT) names spread over the entries in front of them, and the packed dates and times.
#pragma once

#include <cstdint>
#include <string>

namespace keldpack {

constexpr size_t kFatEntryBytes = 32;
constexpr uint8_t kFatAttributeReadOnly = 0x01;
constexpr uint8_t kFatAttributeHidden = 0x02;
constexpr uint8_t kFatAttributeSystem = 0x04;
constexpr uint8_t kFatAttributeVolume = 0x08;
constexpr uint8_t kFatAttributeFolder = 0x10;
constexpr uint8_t kFatAttributeArchive = 0x20;
constexpr uint8_t kFatAttributeLongName = 0x0F;

// The short name as stored ("README.TXT"; code page 437 shown as UTF-8), and as shown when no
// long name goes with it: with the lower-case bits that systems of the VFAT family set applied.
std::string FatShortName(const uint8_t* entry);
std::string FatShownShortName(const uint8_t* entry);

// The checksum of the 11 name bytes that ties a long name to its short entry.
uint8_t FatShortNameChecksum(const uint8_t* entry);

// Collects the long-name entries in front of a short entry. Entries that do not make a whole,
// consistent name (an orphan, a missing piece, a wrong checksum) are dropped, as the systems that
// write them do: the short name then stands alone.
class FatLongName {
 public:
  void Add(const uint8_t* entry);
  void Reset() { expected_ = 0; }
  // The long name (UTF-8) for this short entry, or empty; the collection starts afresh after it.
  std::string TakeFor(const uint8_t* shortEntry);

 private:
  uint16_t units_[20 * 13] = {};
  int count_ = 0;     // entries of the name being collected
  int expected_ = 0;  // sequence number the next entry must carry; 0: none being collected
  uint8_t checksum_ = 0;
};

// "2026-12-13 04:24:10" for a packed date and time; empty when the date is not a date.
std::string FatTimestamp(uint16_t date, uint16_t time);

// The attribute letters "RHSA", '-' for each that is not set.
std::string FatAttributeLetters(uint8_t attributes);

}  // namespace keldpack
