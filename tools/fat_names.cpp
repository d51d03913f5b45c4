// FAT directory-entry names and stamps.
#include "tools/fat_names.h"

#include <cctype>
#include <cstdio>

#include "tools/text_conversion.h"

namespace keldpack {

namespace {

// Reads a little-endian 16-bit value, as FAT stores it.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Where the 13 UTF-16 units of a long-name entry lie.
constexpr int kUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Encodes a code point as one to four UTF-8 bytes; for example, 0xE9 becomes C3 A9.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18);
    *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The stored bytes of the base (8) or extension (3), trailing spaces dropped, optionally lowered.
std::string Part(const uint8_t* bytes, size_t length, bool lower) {
  std::string raw(reinterpret_cast<const char*>(bytes), length);
  if (raw[0] == '\x05') raw[0] = '\xE5';  // a name starting with E5h is stored with 05h
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  if (lower) {
    for (char& c : raw) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return TextForLinux(raw);
}

// The dot is added only for a non-empty extension, so a stored extension of three spaces gives a
// bare base name.
std::string JoinShort(const uint8_t* entry, bool lowerBase, bool lowerExtension) {
  std::string name = Part(entry, 8, lowerBase);
  const std::string extension = Part(entry + 8, 3, lowerExtension);
  return extension.empty() ? name : name + "." + extension;
}

}  // namespace

std::string FatShortName(const uint8_t* entry) { return JoinShort(entry, false, false); }

// Bit 08h of byte 12 lowers the base and bit 10h lowers the extension.
std::string FatShownShortName(const uint8_t* entry) {
  return JoinShort(entry, (entry[12] & 0x08) != 0, (entry[12] & 0x10) != 0);
}

// Rotates the running sum right by one bit, then adds the next of the 11 name bytes, in 8-bit
// arithmetic.
uint8_t FatShortNameChecksum(const uint8_t* entry) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
  return sum;
}

// The low five bits carry the sequence number, and bit 40h marks the piece stored first, which
// starts a new collection. The limit of 20 matches the size of units_. A name of three entries
// arrives as 43h, 02h, 01h, and expected_ goes 2, 1, then -1; any out-of-order piece or checksum
// change abandons it.
void FatLongName::Add(const uint8_t* entry) {
  const int sequence = entry[0] & 0x1F;
  if ((entry[0] & 0x40) != 0) {
    // The last piece of a name comes first.
    if (sequence == 0 || sequence > 20) {
      expected_ = 0;
      return;
    }
    count_ = sequence;
    checksum_ = entry[13];
    for (uint16_t& u : units_) u = 0xFFFF;
  } else if (expected_ == 0 || sequence != expected_ || entry[13] != checksum_) {
    expected_ = 0;
    return;
  }
  // Each piece fills its own 13-unit slot by sequence number, so the units end up in name order.
  for (int k = 0; k < 13; ++k) units_[(sequence - 1) * 13 + k] = Le16(entry + kUnitOffsets[k]);
  expected_ = sequence - 1;
  if (expected_ == 0) expected_ = -1;  // whole: waits for its short entry
}

std::string FatLongName::TakeFor(const uint8_t* shortEntry) {
  // A name is given only when every piece arrived and its checksum matches this short entry; the
  // collection resets either way.
  const bool whole = expected_ == -1 && checksum_ == FatShortNameChecksum(shortEntry);
  expected_ = 0;
  if (!whole) return {};
  std::string name;
  for (int i = 0; i < count_ * 13; ++i) {
    uint32_t c = units_[i];
    if (c == 0) break;
    // A high surrogate followed by a low one combines: D83D DE00 gives 1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count_ * 13 && units_[i + 1] >= 0xDC00 && units_[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units_[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // half a pair: not a character
    }
    AppendUtf8(c, &name);
  }
  return name;
}

// The date packs the day in bits 0–4, the month in bits 5–8 and the years since 1980 in bits 9–15.
// The time packs the hours in bits 11–15, the minutes in bits 5–10 and half the seconds in bits
// 0–4. Date 5D8Dh with time 2305h gives "2026-12-13 04:24:10". Only the day and month are checked.
std::string FatTimestamp(uint16_t date, uint16_t time) {
  const unsigned day = date & 0x1F, month = date >> 5 & 0x0F, year = 1980 + (date >> 9);
  if (day == 0 || month == 0 || month > 12) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, time >> 11u,
                time >> 5 & 0x3Fu, (time & 0x1Fu) * 2);
  return text;
}

// The letters stand for read-only, hidden, system and archive, in that order.
std::string FatAttributeLetters(uint8_t attributes) {
  std::string letters = "----";
  if (attributes & kFatAttributeReadOnly) letters[0] = 'R';
  if (attributes & kFatAttributeHidden) letters[1] = 'H';
  if (attributes & kFatAttributeSystem) letters[2] = 'S';
  if (attributes & kFatAttributeArchive) letters[3] = 'A';
  return letters;
}

}  // namespace keldpack
