// The packer's password protection, checked against the restorer's own table over the same file.
#include "payload/password_protection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "payload/stub_patch.h"
#include "core/restore_state.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

constexpr uint8_t kFirstPayloadByte = 0x00;  // low byte of 512 bytes per sector

// A program with every byte value about, its anchor patched to a payload right behind it.
std::vector<uint8_t> PatchedProgram(size_t bytes = 20000) {
  std::vector<uint8_t> program = testing::PseudoRandomBytes(bytes, 777);
  PayloadAnchor(program.data() + 900);
  std::fill_n(program.begin() + 900 + kPayloadAnchorBytes, 4, 0);
  std::string error;
  EXPECT_TRUE(PatchPayloadOffset(&program, static_cast<uint32_t>(program.size()), &error)) << error;
  return program;
}

class PasswordProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override { gState.parser.passwordProtected = 1; }
  void TearDown() override { gState.parser.passwordProtected = 0; }
};

// What the restorer does behind the packer: its table over the written file turns every stored
// byte back, and deciphers the marker into the upper-cased password.
TEST_F(PasswordProtectionTest, RestorerUndoesWhatThePackerStores) {
  const std::vector<uint8_t> program = PatchedProgram();
  for (const char* password : {"abc", "A", "Secret 12", "zz~~!!..,,aa"}) {
    SCOPED_TRACE(password);
    PasswordProtection protection;
    std::string error;
    ASSERT_TRUE(ProtectWithPassword(password, program, kFirstPayloadByte, &protection, &error)) << error;
    std::string upper = password;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(protection.marker.size(), upper.size() + 1);
    EXPECT_EQ(static_cast<uint8_t>(protection.marker[0]), upper.size());
    EXPECT_EQ(protection.marker.find('\0'), std::string::npos);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(program.data(), 1, program.size(), file);
    std::fputc(kFirstPayloadByte, file);
    std::fputs("the rest of the payload", file);
    ASSERT_EQ(BuildSubstitutionTableFrom(file, static_cast<uint32_t>(program.size()), upper.c_str()), 0);
    std::fclose(file);
    for (uint32_t v = 0; v < kSubstitutionEntries; ++v) {
      ASSERT_EQ(SubstitutionEntry(protection.storedByte[v]), v) << "image byte " << v;
    }
    std::string deciphered;
    for (size_t k = 1; k < protection.marker.size(); ++k) {
      deciphered += static_cast<char>(SubstitutionEntry(static_cast<uint8_t>(protection.marker[k])));
    }
    EXPECT_EQ(deciphered, upper);
  }
}

TEST_F(PasswordProtectionTest, LetterCaseDoesNotMatter) {
  const std::vector<uint8_t> program = PatchedProgram();
  PasswordProtection lower;
  PasswordProtection upper;
  std::string error;
  ASSERT_TRUE(ProtectWithPassword("abc", program, kFirstPayloadByte, &lower, &error)) << error;
  ASSERT_TRUE(ProtectWithPassword("ABC", program, kFirstPayloadByte, &upper, &error)) << error;
  EXPECT_EQ(lower.marker, upper.marker);
  EXPECT_EQ(lower.storedByte, upper.storedByte);
}

TEST_F(PasswordProtectionTest, RefusesWhatTheRestorerCouldNotTakeBack) {
  const std::vector<uint8_t> program = PatchedProgram();
  // Few byte values: no table can be completed over it.
  std::vector<uint8_t> monotone(20000);
  for (size_t k = 0; k < monotone.size(); ++k) monotone[k] = static_cast<uint8_t>(k % 9);
  // For "A" (start 577) the bytes 1..0x41 take the values 0..0x40, then 0x00 takes 0x41, the
  // code of 'A' itself: the stored form of 'A' would be a zero byte.
  std::vector<uint8_t> zeroForA(1000, 0x00);
  for (uint32_t v = 0; v < 0x41; ++v) zeroForA[577 + v] = static_cast<uint8_t>(v + 1);
  for (uint32_t v = 0x42; v < kSubstitutionEntries; ++v) zeroForA[577 + v] = static_cast<uint8_t>(v);
  const std::vector<uint8_t> tiny(600, 0x90);
  const struct {
    const char* password;
    const std::vector<uint8_t>& program;
    const char* reason;
  } cases[] = {
      {"", program, "empty"},
      {"thirteen13131", program, "longer than 12"},
      {"caf\xC3\xA9", program, "printable ASCII"},
      {"tab\there", program, "printable ASCII"},
      {" lead", program, "begin or end with a space"},
      {"trail ", program, "begin or end with a space"},
      {"abc", monotone, "cannot complete"},
      {"A", zeroForA, "zero byte"},
      {"abc", tiny, "too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    PasswordProtection protection;
    std::string error;
    EXPECT_FALSE(ProtectWithPassword(c.password, c.program, kFirstPayloadByte, &protection, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The same crafted program is fine for a password whose stored bytes avoid 0.
  PasswordProtection protection;
  std::string error;
  EXPECT_TRUE(ProtectWithPassword("B", zeroForA, kFirstPayloadByte, &protection, &error)) << error;
}

}  // namespace
}  // namespace keld
