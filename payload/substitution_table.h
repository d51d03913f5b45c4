// The password substitution table: the permutation of byte values that turns the stored image
// bytes of a protected payload back into the image.
//
// The table is derived from the password and from the bytes of the program file in front of the
// payload. The restorer derives it from its own open file, the packer from the program it is about
// to write; both go through DeriveSubstitutionTable, so the two can never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace keld {

constexpr size_t kSubstitutionEntries = 256;

// The byte of the program file at `position`, or -1 when it cannot be had (end of file, read error).
// Positions are asked for in runs that go up by one; a source may keep its place between calls.
using ProgramByteAt = std::function<int(uint32_t position)>;

// Derives the table for `password` (already upper-cased; nullptr counts as empty) from the program
// whose payload starts at `payloadOffset`: the positions read run from 512 plus the sum of the
// password's bytes up to and including payloadOffset, then from 0 again. Entry v of `table` becomes
// the restored value of a stored byte v; no entry equals its index. Returns 0, or 1 when the table
// cannot be completed (some value never finds a fresh byte, or the source runs out); `table` is then
// unusable.
int32_t DeriveSubstitutionTable(const char* password, uint32_t payloadOffset, const ProgramByteAt& byteAt,
                                uint8_t table[kSubstitutionEntries]);

// One table, as a decoder applies it.
struct SubstitutionTable {
  uint8_t entries[kSubstitutionEntries] = {};
  // Set while the table maps every byte to itself (an image without a password): copying is then
  // all there is to do, without a look-up per image byte.
  bool identity = false;
};

// Fills `table`: the identity for an image that is not `passwordProtected`, otherwise the table
// derived from `password` over `file`, whose payload starts at `payloadOffset`. The file may be
// shared with a decompressor: it is read under PayloadFileMutex() and left at the position it had.
// Returns 0, or 1 when the password must be refused because the table cannot be completed (or the
// file cannot be read).
int32_t FillSubstitutionTable(std::FILE* file, uint32_t payloadOffset, const char* password, bool passwordProtected,
                              SubstitutionTable* table);
// Copies `count` bytes from `source` to `destination` through `table`; returns destination.
uint8_t* ApplySubstitutionTable(const SubstitutionTable& table, uint8_t* destination, const uint8_t* source,
                                size_t count);

// Builds the restorer's table: the identity while passwordProtected is clear, otherwise the table
// derived from `password` over the program's own file. Returns 0, or 1 when the password must be
// refused because the table cannot be completed (or the file cannot be read).
int32_t BuildSubstitutionTable(const char* password);
// The same over `file`, whose payload starts at `payloadOffset`.
int32_t BuildSubstitutionTableFrom(std::FILE* file, uint32_t payloadOffset, const char* password);

// Copies `count` bytes from `source` to `destination` through the restorer's table; returns destination.
uint8_t* ApplySubstitution(uint8_t* destination, const uint8_t* source, size_t count);
// Entry v of the restorer's table (the restored value of a stored byte v).
uint8_t SubstitutionEntry(uint8_t stored);
// The restorer's table itself.
const SubstitutionTable& RestorerSubstitutionTable();

}  // namespace keld
