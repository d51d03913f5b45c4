// The records of loadable parts: walked in the running program's own section, or found through the
// ELF section table of a program file.
//
// Uses: open, pread and fstat on the file, and the ELF64 header layouts of <elf.h>. Left out:
// 32-bit and big-endian ELF files (the restorer is built for x86-64 only).
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/loadable_part.h"
#include "platform/os/whole_io.h"

namespace platform {

namespace {

// sizeof counts the terminating NUL (11 bytes), so the comparison below matches the exact name and
// never a longer one that starts the same way.
constexpr char kSectionName[] = "keld_parts";
constexpr size_t kRecordAlignment = 8;

// True only when every byte was read; an early end counts as failure.
bool ReadAt(int fd, void* buffer, size_t bytes, uint64_t offset) {
  return ReadWholeAt(fd, static_cast<uint8_t*>(buffer), bytes, offset);
}

// The section `keld_parts` of an ELF64 file: its place and size, or false when the file has none.
bool FindSection(int fd, uint64_t fileBytes, uint64_t* offset, uint64_t* size, std::string* error) {
  Elf64_Ehdr header{};
  if (fileBytes < sizeof header || !ReadAt(fd, &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    *error = "not an ELF program";
    return false;
  }
  // e_shentsize must equal sizeof(Elf64_Shdr) because the section table is read below as a plain
  // array of Elf64_Shdr.
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    *error = "not a 64-bit little-endian ELF program";
    return false;
  }
  // e_shnum is widened to 64 bits before the multiply. The bound test subtracts only after
  // checking e_shoff <= fileBytes, so nothing wraps.
  const uint64_t tableBytes = uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
  if (header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum || header.e_shoff > fileBytes ||
      tableBytes > fileBytes - header.e_shoff) {
    *error = "the program's section table is missing or cut short";
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, sections.data(), tableBytes, header.e_shoff)) {
    *error = "the program's section table cannot be read";
    return false;
  }
  // The section-name string table; each sh_name is an offset into it.
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  for (const Elf64_Shdr& s : sections) {
    char name[sizeof kSectionName] = {};
    // There must be room for all 11 bytes, NUL included, inside the string table. Names that are
    // too short, unreadable or different are skipped rather than reported.
    if (s.sh_name >= names.sh_size || names.sh_size - s.sh_name < sizeof name ||
        !ReadAt(fd, name, sizeof name, names.sh_offset + s.sh_name) ||
        std::memcmp(name, kSectionName, sizeof name) != 0)
      continue;
    // Once the name matches, a wrong type or a range past the file's end is an error instead of a
    // skip.
    if (s.sh_type != SHT_PROGBITS || s.sh_offset > fileBytes || s.sh_size > fileBytes - s.sh_offset) {
      *error = "the program's loadable parts lie outside the file";
      return false;
    }
    *offset = s.sh_offset;
    *size = s.sh_size;
    return true;
  }
  *size = 0;
  // No such section: true with size 0, which ListLoadableParts treats as a program without parts.
  return true;
}

}  // namespace

// With size 0 the loop never runs, so a null data pointer is never read. Zero bytes are skipped
// one at a time, so padding of any length, trailing padding included, is accepted.
bool ParseLoadablePartRecords(const unsigned char* data, size_t size,
                              std::vector<LoadablePartInfo>* parts, std::string* error) {
  parts->clear();
  size_t at = 0;
  while (at < size) {
    if (data[at] == 0) {  // padding between records
      ++at;
      continue;
    }
    LoadablePartHeader header;
    if (size - at < sizeof header) {
      *error = "a loadable part's record is cut short";
      return false;
    }
    std::memcpy(&header, data + at, sizeof header);
    // The name must be non-empty and hold a NUL within its 32 bytes, so it can be copied as a C
    // string.
    if (std::memcmp(header.magic, kLoadablePartMagic, sizeof header.magic) != 0 ||
        std::memchr(header.name, 0, sizeof header.name) == nullptr || header.name[0] == 0) {
      *error = "a loadable part's record is damaged";
      return false;
    }
    const size_t dataOffset = at + sizeof header;
    if (header.packedBytes > size - dataOffset) {
      *error = std::string("the loadable part ") + header.name + " is cut short";
      return false;
    }
    LoadablePartInfo info;
    info.name = header.name;
    info.packedBytes = header.packedBytes;
    info.rawBytes = header.rawBytes;
    info.rawCrc32 = header.rawCrc32;
    info.abiVersion = header.abiVersion;
    info.dataOffset = dataOffset;
    parts->push_back(info);
    at = dataOffset + header.packedBytes;
    // Rounds up to the next multiple of 8: a 13-byte stream at offset 56 ends at 69, and 69 % 8 =
    // 5 adds 3, giving 72. An offset already at 72 adds (8 - 0) % 8 = 0.
    at += (kRecordAlignment - at % kRecordAlignment) % kRecordAlignment;
  }
  return true;
}

bool ListLoadableParts(const std::string& path, std::vector<LoadablePartInfo>* parts,
                       std::string* error) {
  parts->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  uint64_t offset = 0, size = 0;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) *error = std::strerror(errno);
  // st_size is used only when fstat succeeded, because && stops the call otherwise.
  ok = ok && FindSection(fd, static_cast<uint64_t>(st.st_size), &offset, &size, error);
  // A section of size 0 leaves parts empty and returns true.
  if (ok && size > 0) {
    std::vector<unsigned char> records(size);
    ok = ReadAt(fd, records.data(), records.size(), offset);
    if (!ok) *error = "the program's loadable parts cannot be read";
    ok = ok && ParseLoadablePartRecords(records.data(), records.size(), parts, error);
  }
  // Reached on every path after the open, so the descriptor is closed whether or not the listing
  // succeeded.
  close(fd);
  return ok;
}

}  // namespace platform
