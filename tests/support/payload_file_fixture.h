// A temporary "program file" for the payload tests: its bytes are written to a file that is opened
// as gState.payload.payloadFile, the way the restore job opens the program's own file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/restore_state.h"

namespace keld::testing {

using Bytes = std::vector<uint8_t>;

// Raw DEFLATE of `data`: level 0 gives stored blocks, Z_FIXED fixed Huffman blocks.
inline Bytes Deflate(const Bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class PayloadFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRestoreState(); }
  void TearDown() override {
    if (gState.payload.payloadFile != nullptr) std::fclose(gState.payload.payloadFile);
    ResetRestoreState();
  }
  // Writes the file and opens it as the payload file, positioned at `position`. The name goes as
  // soon as the file is open, so that a test that opens several files, or stops half-way, leaves
  // none behind.
  void Open(const Bytes& bytes, long position = 0) {
    if (gState.payload.payloadFile != nullptr) std::fclose(gState.payload.payloadFile);
    gState.payload.payloadFile = nullptr;
    char tmpl[] = "/tmp/keld_payload_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    gState.payload.payloadFile = std::fopen(path_.c_str(), "rb");
    unlink(path_.c_str());
    std::fseek(gState.payload.payloadFile, position, SEEK_SET);
  }
  std::string path_;
};

}  // namespace keld::testing
