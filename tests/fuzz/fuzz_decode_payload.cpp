// Fuzz harness: keldpack's decoding of a whole self-restoring file: `DecodePayload` itself, then
// `keldpack verify` and `keldpack extract` over the same file, which must agree with it.
//
// Input: as fuzz_restore_run's: one byte of options (bit 0: give the password), 12 bytes of the
// password (up to the first NUL), then the file.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "records/payload_reader.h"
#include "tests/fuzz/whole_run.h"
#include "tools/extract_command.h"
#include "tools/info_command.h"

namespace {

// Prints what disagreed and aborts, which libFuzzer reports as a crash with the input kept.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using keld::fuzzing::WorkDir;
  // Needs the option byte and all 12 password bytes; the file is whatever follows, possibly
  // nothing.
  if (size < 13) return 0;
  const bool givePassword = (data[0] & 1) != 0;
  std::string password;
  // The password ends at the first NUL or after 12 bytes, so it may be empty.
  for (size_t k = 1; k < 13 && data[k] != 0; ++k) password += static_cast<char>(data[k]);
  const std::string path = WorkDir() + "/disk.keld";
  if (!keld::fuzzing::WriteWholeFile(path, data + 13, size - 13)) std::abort();

  keld::PayloadInfo info;
  keld::DecodeResult result;
  std::string error;
  std::vector<uint8_t> decoded;
  // Collects every decoded chunk in order and never stops the decoder.
  const keld::ImageSink sink = [&](const uint8_t* d, size_t n) {
    decoded.insert(decoded.end(), d, d + n);
    return true;
  };
  // A protected image without its password is only walked, with no sink.
  const bool walkOnly = keld::ReadPayloadInfo(path, &info, &error) && info.passwordProtected && !givePassword;
  // Resetting before and after each tool keeps every step from seeing state left by the one
  // before.
  keld::ResetRestoreState();
  const bool sound = keld::DecodePayload(path, givePassword ? password.c_str() : nullptr,
                                         walkOnly ? keld::ImageSink() : sink, &info, &result, &error);
  keld::ResetRestoreState();
  if (sound && result.imageRestored) {
    // Only a sound, restored decode is checked. Its byte count is compared with both the result
    // and the header, and its CRC-32 with the reported one. The stored checksum is compared only
    // when the decoder says it checked it.
    const auto crc = static_cast<uint32_t>(crc32(0, decoded.data(), static_cast<uInt>(decoded.size())));
    if (decoded.size() != result.imageBytes || decoded.size() != info.imageBytes) {
      std::fprintf(stderr, "%zu decoded, %llu reported, %llu in the header\n", decoded.size(),
                   static_cast<unsigned long long>(result.imageBytes), static_cast<unsigned long long>(info.imageBytes));
      Fail("decoded size disagrees");
    }
    if (crc != result.imageChecksum) Fail("the reported CRC-32 is not the decoded image's");
    if (result.checksumChecked && crc != info.storedChecksum) Fail("a checked image does not match its checksum");
  }
  if (sound && walkOnly && result.imageRestored) Fail("a protected image restored without its password");

  keldpack::InfoOptions verify;
  verify.path = path;
  verify.verify = true;
  verify.hasPassword = givePassword;
  verify.password = password;
  // RunInfo returns 0 for a file it verifies.
  const int verified = keldpack::RunInfo(verify);
  keld::ResetRestoreState();

  keldpack::ExtractOptions extract;
  extract.file = path;
  extract.output = WorkDir() + "/out.img";
  extract.textsDir = WorkDir() + "/texts";
  extract.hasPassword = givePassword;
  extract.password = password;
  extract.force = true;
  const int extracted = keldpack::RunExtract(extract);
  keld::ResetRestoreState();
  std::vector<uint8_t> written;
  const bool wroteImage = keld::fuzzing::ReadWholeFile(extract.output, &written);
  struct stat st {};
  const bool wroteTexts = stat(extract.textsDir.c_str(), &st) == 0;
  // A successful extract must match the decoder byte for byte and create the texts folder. A
  // failed one must create neither the image nor the folder.
  if (extracted == 0) {
    if (!sound || !result.imageRestored) Fail("extract succeeded where the decoder refuses");
    if (written != decoded) Fail("extract wrote other bytes than the decoder restores");
    if (!wroteTexts) Fail("extract succeeded without its texts");
  } else if (wroteImage || wroteTexts) {
    Fail("a failed extract left files behind");
  }
  // Verify may refuse a file the decoder accepts, but must not accept one the decoder refuses.
  if (verified == 0 && !sound) Fail("verify calls sound a file the decoder refuses");
  // Removed so the next run's existence checks see only its own output.
  std::error_code ignored;
  std::filesystem::remove_all(extract.textsDir, ignored);
  std::filesystem::remove(extract.output, ignored);
  return 0;
}
