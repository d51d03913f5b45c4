// A small self-restoring file made by the packer's own code: a program of pseudo-random bytes (every
// byte value about, as a password's table needs) with its anchor, and a payload behind it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/disk_geometry.h"
#include "payload/password_protection.h"
#include "payload/payload_writer.h"
#include "payload/stub_patch.h"
#include "tests/support/test_support.h"

namespace keld::fuzzing {

// `row` of the built-in formats; `tiny`: the same format cut to one track, which a run passes
// through in a few hundred microseconds.
inline std::vector<uint8_t> SampleFile(size_t row, const std::string& password, bool tiny) {
  std::vector<uint8_t> file = testing::PseudoRandomBytes(8192, 4242);
  PayloadAnchor(file.data() + 1000);
  std::fill_n(file.begin() + 1000 + kPayloadAnchorBytes, 4, 0);
  std::string error;
  if (!PatchPayloadOffset(&file, static_cast<uint32_t>(file.size()), &error)) std::abort();

  Geometry g = UnpackGeometry(kGeometryTable[row]);
  if (tiny) {
    g.cylinders = 1;
    g.heads = 1;
    g.totalSectors16 = g.sectorsPerTrack;
    g.totalSectors32 = 0;
  }
  std::vector<uint8_t> image(size_t{TotalSectors(g)} * g.bytesPerSector);
  for (size_t k = 0; k < image.size(); ++k) image[k] = static_cast<uint8_t>((k * 13) ^ (k >> 9));
  PayloadContents c;
  c.geometry = g;
  c.texts = {"Disk 7", "Read me\r\nfirst", "Made for the fuzzer", ""};
  if (!password.empty()) {
    PasswordProtection p;
    if (!ProtectWithPassword(password, file, FirstPayloadByte(g), &p, &error)) std::abort();
    c.texts.passwordMarker = p.marker;
    c.storedImageByte = p.storedByte;
  }
  std::vector<uint8_t> payload;
  if (!testing::BuildPayload(c, image, &payload, &error)) std::abort();
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

}  // namespace keld::fuzzing
