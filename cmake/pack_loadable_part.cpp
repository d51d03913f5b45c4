// Build tool: packs a shared object into the record a program carries in its `keld_parts` section.
//   keld_pack_loadable_part NAME SHARED_OBJECT RECORD
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/os/loadable_part.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[1]) >= sizeof(platform::LoadablePartHeader::name)) {
    std::fprintf(stderr, "usage: keld_pack_loadable_part NAME (under 32 characters) SHARED_OBJECT RECORD\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad() || raw.empty()) {
    std::fprintf(stderr, "keld_pack_loadable_part: cannot read %s\n", argv[2]);
    return 1;
  }
  // A zlib stream, which the restorer inflates with zlib; libdeflate's highest level packs it
  // tighter than zlib's own, and every self-restoring file carries it.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  std::vector<unsigned char> packed(compressor != nullptr ? libdeflate_zlib_compress_bound(compressor, raw.size()) : 0);
  const size_t packedBytes =
      compressor != nullptr ? libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()) : 0;
  if (compressor != nullptr) libdeflate_free_compressor(compressor);
  if (packedBytes == 0) {
    std::fprintf(stderr, "keld_pack_loadable_part: cannot compress %s\n", argv[2]);
    return 1;
  }
  platform::LoadablePartHeader header{};
  std::memcpy(header.magic, platform::kLoadablePartMagic, sizeof header.magic);
  std::strncpy(header.name, argv[1], sizeof header.name - 1);
  header.packedBytes = static_cast<uint32_t>(packedBytes);
  header.rawBytes = static_cast<uint32_t>(raw.size());
  header.rawCrc32 = static_cast<uint32_t>(crc32(0, raw.data(), static_cast<uInt>(raw.size())));
  header.abiVersion = platform::kLoadablePartAbi;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packedBytes));
  if (!out.flush()) {
    std::fprintf(stderr, "keld_pack_loadable_part: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
