// Packer to restorer below the end-to-end scripts: a payload built by the packer behind a program,
// read by the restorer's header reader, decoded by its decompressor and parsed by its record parser
// into an image file, and decoded again by keldpack's reader; with and without a password.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "payload/decompressor.h"
#include "payload/password_marker.h"
#include "payload/password_protection.h"
#include "payload/payload_header.h"
#include "records/payload_reader.h"
#include "payload/payload_writer.h"
#include "payload/stub_patch.h"
#include "payload/substitution_table.h"
#include "platform/os/replacing_file.h"
#include "platform/os/sync.h"
#include "records/image_file_output.h"
#include "records/record_parser.h"
#include "records/stream_faults.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

using Bytes = std::vector<uint8_t>;

// A program with every byte value about (a password's table needs them), its anchor in place.
Bytes Program() {
  // A fixed seed gives the same bytes on every run, so the password table built over the program
  // is reproducible.
  Bytes program = testing::PseudoRandomBytes(30000, 4242);
  PayloadAnchor(program.data() + 1000);
  // The four bytes after the anchor are cleared; Pack then patches the payload offset into this
  // program.
  std::fill_n(program.begin() + 1000 + kPayloadAnchorBytes, 4, 0);
  return program;
}

Bytes Image(size_t bytes) {
  Bytes image(bytes);
  // The value changes with the position, so a sector restored to the wrong place makes the
  // comparison fail.
  for (size_t k = 0; k < bytes; ++k) image[k] = static_cast<uint8_t>((k * 13) ^ (k >> 9));
  return image;
}

class PayloadRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRestoreState();
    // The process id in the name keeps concurrent test processes from writing the same file.
    path_ = ::testing::TempDir() + "round_trip_" + std::to_string(getpid()) + ".keld";
  }
  void TearDown() override {
    // Frees what the last restore left in gState and removes the packed file; the test also calls
    // it between cases.
    Release();
    std::remove(path_.c_str());
  }
  // What the restore left in gState: the entry and the restore job would release it.
  static void Release() {
    for (TextTable* t : {&gState.parser.messageTable, &gState.parser.textTable}) {
      std::free(t->entries);
      std::free(t->body);
    }
    std::free(gState.parser.trackBuffer);
    std::free(gState.parser.verifyBuffer);
    // The state is reset only after the frees, so the next case starts with empty tables and
    // buffers.
    ResetRestoreState();
  }

  // Packs `image` behind the program, protected when `password` is not empty; returns the offset.
  uint32_t Pack(const Bytes& image, const Geometry& g, const std::string& password) {
    Bytes file = Program();
    std::string error;
    // The payload is appended right after the program, so its offset is the program's size.
    const uint32_t offset = static_cast<uint32_t>(file.size());
    EXPECT_TRUE(PatchPayloadOffset(&file, offset, &error)) << error;
    PayloadContents c;
    c.geometry = g;
    c.texts = {"Disk 7", "Read me\r\nfirst", "", ""};
    if (!password.empty()) {
      PasswordProtection p;
      // The offset is already patched into `file`, so the password protection is worked out over
      // the same bytes the restorer later reads before the offset.
      EXPECT_TRUE(ProtectWithPassword(password, file, FirstPayloadByte(g), &p, &error)) << error;
      // The marker takes the place of the fourth, empty text; the test later reads it back as
      // textTable entry 3.
      c.texts.passwordMarker = p.marker;
      c.storedImageByte = p.storedByte;
    }
    Bytes payload;
    EXPECT_TRUE(testing::BuildPayload(c, image, &payload, &error)) << error;
    file.insert(file.end(), payload.begin(), payload.end());
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return offset;
  }

  // The restorer's road in image-file mode, the dialog's part (DialogInit, the password, OK) done
  // beforehand. Returns the run's status and the image file's bytes.
  int32_t Restore(uint32_t offset, const std::string& password, Bytes* restored) {
    // Static, so the message buffer stays valid after Restore returns while gState still points at
    // it.
    static char buffer[kMessageBufferBytes];
    gState.dialog.messageBuffer = buffer;
    platform::Semaphore* init = platform::CreateSemaphore(1, 1, "DialogInit");
    gState.dialog.threadSem = platform::CreateSemaphore(1, 1, "ThreadSem");
    gState.payload.payloadFile = std::fopen(path_.c_str(), "rb");
    // The "/D=" word makes the restorer write the image to path_ + ".img".
    const std::string word = "/D=" + path_ + ".img";
    TakeImageFileWord(word.c_str());
    EXPECT_NE(gState.imageOutput.imageFile, nullptr);
    int32_t status = ReadPayloadHeader(gState.payload.payloadFile, offset);
    if (status == kStatusOk) {
      gState.parser.geometry = UnpackGeometry(gState.payload.payloadGeometry);
      gState.parser.cylinderCount = gState.parser.geometry.cylinders;
      if (!password.empty()) {
        gState.parser.passwordProtected = 1;
        char upper[kTypedPasswordChars + 1];
        // The restorer builds its table from the upper-cased password and the file's bytes before
        // the offset, matching what ProtectWithPassword used.
        UpperCasePassword(password.c_str(), upper);
        EXPECT_EQ(BuildSubstitutionTableFrom(gState.payload.payloadFile, offset, upper), 0);
      }
      gState.payload.inputBuffer = static_cast<uint8_t*>(std::malloc(kInputBufferBytes));
      EXPECT_EQ(StartDecompressor(), kStatusOk);
      // The record stream is started before decoding so ParseBlock can take the first delivered
      // block.
      StartRecordStream();
      // FinishRecordStream runs only when decoding ended with kStatusOk; FinishDecompressor runs
      // in either case.
      status = DecoderStatus(RunDecompressor(ParseBlock));
      if (status == kStatusOk) status = FinishRecordStream();
      FinishDecompressor();
      std::free(gState.payload.inputBuffer);
      gState.payload.inputBuffer = nullptr;
    }
    // The image file is committed even after a failed run, so the reading below always has a file
    // to open.
    EXPECT_EQ(CommitImageFile(), kStatusOk);
    delete gState.imageOutput.imageFile;
    gState.imageOutput.imageFile = nullptr;
    gState.imageOutput.imageFileName = nullptr;
    std::FILE* image = std::fopen((path_ + ".img").c_str(), "rb");
    // Up to 4 MiB is read, more than the 1.44 MB largest image here; resize then keeps only the
    // bytes fread returned, or none if the file is missing.
    restored->assign(4u << 20, 0);
    restored->resize(image != nullptr ? std::fread(restored->data(), 1, restored->size(), image) : 0);
    if (image != nullptr) std::fclose(image);
    std::remove((path_ + ".img").c_str());
    std::fclose(gState.payload.payloadFile);
    gState.payload.payloadFile = nullptr;
    platform::CloseHandle(init);
    platform::CloseHandle(gState.dialog.dialogInit);
    platform::CloseHandle(gState.dialog.threadSem);
    return status;
  }

  std::string path_;
};

TEST_F(PayloadRoundTripTest, PackerRestorerAndReaderAgree) {
  const struct {
    const char* name;
    size_t row;
    std::string password;
  } cases[] = {
      {"360 KB, no password", 1, ""},
      {"1.44 MB, no password", 4, ""},
      {"720 KB, with a password", 2, "Secret 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown and SetUp between cases free the previous restore's buffers, reset the state and
    // remove the old packed file.
    TearDown();
    SetUp();
    const Geometry g = UnpackGeometry(kGeometryTable[c.row]);
    // The image fills the whole format, e.g. row 4: 2880 sectors × 512 bytes.
    const Bytes image = Image(size_t{TotalSectors(g)} * g.bytesPerSector);
    // zlib's crc32 gives the reference value both the stored and the running checksum must equal.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
    const uint32_t offset = Pack(image, g, c.password);

    Bytes restored;
    ASSERT_EQ(Restore(offset, c.password, &restored), kStatusOk);
    EXPECT_TRUE(restored == image) << "the restorer's image file differs from the packed image";
    EXPECT_EQ(gState.payload.storedChecksum, crc);
    EXPECT_EQ(gState.payload.runningChecksum, crc);
    EXPECT_EQ(gState.parser.passwordProtected.load(), c.password.empty() ? 0 : 1);
    ASSERT_EQ(gState.parser.textTable.count, 4u);
    EXPECT_STREQ(gState.parser.textTable.entries[1], "Read me\r\nfirst");
    if (!c.password.empty()) {
      char upper[kTypedPasswordChars + 1];
      UpperCasePassword(c.password.c_str(), upper);
      const auto* marker = reinterpret_cast<const uint8_t*>(gState.parser.textTable.entries[3]);
      // The marker's first byte is its length, so the marker spans 1 + marker[0] bytes.
      EXPECT_TRUE(MarkerMatchesPassword(marker, 1 + marker[0], upper)) << "the dialog would refuse the password";
    }

    Release();  // keldpack's reader starts from a state of its own
    PayloadInfo info;
    DecodeResult result;
    std::string error;
    Bytes decoded;
    // Returning true lets DecodePayload keep delivering image bytes.
    const ImageSink sink = [&](const uint8_t* d, size_t n) {
      decoded.insert(decoded.end(), d, d + n);
      return true;
    };
    // A null password asks the reader to decode without a substitution table.
    ASSERT_TRUE(DecodePayload(path_, c.password.empty() ? nullptr : c.password.c_str(), sink, &info, &result, &error))
        << error;
    EXPECT_TRUE(decoded == image) << "keldpack's reader differs from the restorer";
    EXPECT_TRUE(result.checksumChecked);
    EXPECT_EQ(info.payloadOffset, offset);
    EXPECT_EQ(info.texts[0], "Disk 7");
  }
}

}  // namespace
}  // namespace keld
