// Loadable parts: the records as the program and keldpack read them, and a part opened from memory.
#include "platform/os/loadable_part.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace platform {
namespace {

// Builds one record: a header with the magic, the name, the packed size, a fixed raw size of 1000
// and the current ABI, then the packed bytes, then zeros up to a multiple of 8. strncpy copies at
// most size - 1 bytes, and the header starts zeroed, so the name always ends with a zero.
std::vector<unsigned char> Record(const char* name, std::vector<unsigned char> packed) {
  LoadablePartHeader header{};
  std::memcpy(header.magic, kLoadablePartMagic, sizeof header.magic);
  std::strncpy(header.name, name, sizeof header.name - 1);
  header.packedBytes = static_cast<uint32_t>(packed.size());
  header.rawBytes = 1000;
  header.abiVersion = kLoadablePartAbi;
  std::vector<unsigned char> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  while (bytes.size() % 8 != 0) bytes.push_back(0);
  return bytes;
}

// a is taken by value, so the caller's vector is left unchanged.
std::vector<unsigned char> Join(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LoadablePartRecords, ParsesOrRefuses) {
  const auto one = Record("window-host", {1, 2, 3});
  const auto two = Join(one, Record("printer", {9, 9, 9, 9, 9, 9, 9, 9}));
  auto badMagic = one;
  badMagic[0] = 'X';
  auto noName = Record("", {1});
  auto longPacked = one;
  // The byte at offset 40 is the one the record's packed size lives in here; 200 points far past
  // the bytes that follow.
  longPacked[40] = 200;  // packedBytes beyond the records
  auto unterminated = one;
  // Fills 32 bytes from offset 8 with 'a', so the name has no zero to end it.
  std::memset(unterminated.data() + 8, 'a', 32);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    bool ok;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"nothing", {}, true, {}},
      {"one", one, true, {"window-host"}},
      {"two with padding between", two, true, {"window-host", "printer"}},
      {"header cut short", std::vector<unsigned char>(one.begin(), one.begin() + 20), false, {}},
      {"data cut short", std::vector<unsigned char>(one.begin(), one.begin() + 57), false, {}},
      {"bad magic", badMagic, false, {}},
      {"empty name", noName, false, {}},
      {"name without its end", unterminated, false, {}},
      {"packed size beyond the end", longPacked, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<LoadablePartInfo> parts;
    std::string error;
    EXPECT_EQ(ParseLoadablePartRecords(c.bytes.data(), c.bytes.size(), &parts, &error), c.ok) << c.what;
    // A refusal is checked only for its message; whatever parts holds then is not looked at.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.what;
      continue;
    }
    std::vector<std::string> names;
    for (const auto& p : parts) names.push_back(p.name);
    EXPECT_EQ(names, c.names) << c.what;
  }
  std::vector<LoadablePartInfo> parts;
  std::string error;
  ASSERT_TRUE(ParseLoadablePartRecords(two.data(), two.size(), &parts, &error));
  EXPECT_EQ(parts[1].packedBytes, 8u);
  // dataOffset counts from the start of the whole buffer, so the second record's data starts at
  // its first 9.
  EXPECT_EQ(two[parts[1].dataOffset], 9);
}

// The test program carries the probe part (tests/CMakeLists.txt).
TEST(LoadablePartFile, ListsWhatAProgramCarries) {
  // readlink does not add a terminator. The zeroed array, read into with one byte held back, still
  // ends with one.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::vector<LoadablePartInfo> parts;
  std::string error;
  ASSERT_TRUE(ListLoadableParts(self, &parts, &error)) << error;
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "probe");
  // The raw size must exceed the packed one for the probe part the program carries.
  EXPECT_GT(parts[0].rawBytes, parts[0].packedBytes);

  const std::string text = testing::TempDir() + "not_a_program.txt";
  std::ofstream(text) << "hello, this is no program at all, however long it may be\n";
  EXPECT_FALSE(ListLoadableParts(text, &parts, &error));
  EXPECT_EQ(error, "not an ELF program");
  EXPECT_FALSE(ListLoadableParts(text + ".missing", &parts, &error));
  std::remove(text.c_str());
}

TEST(LoadablePartOpen, OpensFromMemoryOnceOrSaysWhy) {
  // The layout matches struct Probe in loadable_part_probe.c, so the pointer the entry point
  // returns can be read here.
  struct Probe {
    uint32_t abiVersion;
    const void* services;
  };
  const int services = 7;
  std::string why;
  auto* probe = static_cast<Probe*>(OpenLoadablePart("probe", &services, &why));
  ASSERT_NE(probe, nullptr) << why;
  EXPECT_EQ(probe->abiVersion, kLoadablePartAbi);
  EXPECT_EQ(probe->services, &services);
  // The second open returns the same pointer although services is null. Had the entry point run
  // again, the probe would have returned null, so the part is opened only once.
  EXPECT_EQ(OpenLoadablePart("probe", nullptr, &why), probe);

  EXPECT_EQ(OpenLoadablePart("printer", &services, &why), nullptr);
  // A part the program does not carry is refused with this reason.
  EXPECT_EQ(why, "this program does not carry it");
}

}  // namespace
}  // namespace platform
