// Writing the payload offset into a copy of the program: only behind a unique anchor.
#include "payload/stub_patch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/le_bytes.h"

namespace keld {
namespace {

std::vector<uint8_t> Anchor() {
  std::vector<uint8_t> a(kPayloadAnchorBytes);
  PayloadAnchor(a.data());
  return a;
}

// A program of `size` bytes with anchors at the given places, each followed by a zero offset.
std::vector<uint8_t> Program(size_t size, std::vector<size_t> anchors) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7);
  for (size_t at : anchors) {
    const std::vector<uint8_t> a = Anchor();
    std::copy(a.begin(), a.end(), p.begin() + static_cast<long>(at));
    for (size_t i = at + kPayloadAnchorBytes; i < at + kPayloadAnchorBytes + 4 && i < size; ++i) p[i] = 0;
  }
  return p;
}

// This test program links the offset's anchor as keld does: the masked copy that the packer keeps
// must not pass for a second anchor, or no built program could be packed.
TEST(StubPatch, ABuiltProgramHasExactlyOnePlaceForTheOffset) {
  std::ifstream file("/proc/self/exe", std::ios::binary);
  std::vector<uint8_t> program{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(program.empty());
  std::string error;
  EXPECT_TRUE(PatchPayloadOffset(&program, 0x20E00, &error)) << error;
}

TEST(StubPatch, OffsetGoesBehindTheOnlyAnchor) {
  std::vector<uint8_t> program = Program(5000, {1234});
  const std::vector<uint8_t> before = program;
  std::string error;
  ASSERT_TRUE(PatchPayloadOffset(&program, 0x20E00, &error)) << error;
  EXPECT_EQ(ReadLe32(&program[1234 + kPayloadAnchorBytes]), 0x20E00u);
  for (size_t i = 0; i < program.size(); ++i) {
    if (i < 1234 + kPayloadAnchorBytes || i >= 1234 + kPayloadAnchorBytes + 4) {
      ASSERT_EQ(program[i], before[i]) << i;
    }
  }
}

TEST(StubPatch, RefusesWhenThePlaceIsNotUnique) {
  const struct {
    const char* name;
    std::vector<uint8_t> program;
  } cases[] = {
      {"no anchor", Program(5000, {})},
      {"two anchors", Program(5000, {100, 3000})},
      {"two adjacent anchors", Program(5000, {100, 120})},
      {"anchor at the very end", Program(1000 + kPayloadAnchorBytes, {1000})},
      {"anchor without four bytes behind", Program(1000 + kPayloadAnchorBytes + 3, {1000})},
      {"empty program", {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> program = c.program;
    std::string error;
    EXPECT_FALSE(PatchPayloadOffset(&program, 4096, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(program, c.program) << c.name << ": nothing changed";
  }
}

TEST(StubPatch, RefusesAProgramThatAlreadyCarriesAPayload) {
  std::vector<uint8_t> program = Program(5000, {64});
  std::string error;
  ASSERT_TRUE(PatchPayloadOffset(&program, 5000, &error));
  EXPECT_FALSE(PatchPayloadOffset(&program, 9000, &error));
  EXPECT_NE(error.find("already"), std::string::npos) << error;
  EXPECT_EQ(ReadLe32(&program[64 + kPayloadAnchorBytes]), 5000u);
}

TEST(StubPatch, FindsAnchorsAnywhere) {
  const std::vector<uint8_t> program = Program(300, {0, 50, 300 - kPayloadAnchorBytes});
  EXPECT_EQ(FindPayloadAnchors(program.data(), program.size()),
            (std::vector<size_t>{0, 50, 300 - kPayloadAnchorBytes}));
  EXPECT_TRUE(FindPayloadAnchors(program.data(), kPayloadAnchorBytes - 1).empty());
}

}  // namespace
}  // namespace keld
