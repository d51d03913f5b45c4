// The substitution table: derived over a byte source, built over the program's own file.
#include "payload/substitution_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

// Bytes that hold every value many times over, in no order that the table could mirror.
std::vector<uint8_t> ScrambledProgram(size_t bytes, uint32_t seed = 12345) {
  return testing::PseudoRandomBytes(bytes, seed);
}

// Reads `program` as the payload's owner would: positions past its end are not there.
ProgramByteAt MemoryBytes(const std::vector<uint8_t>& program) {
  return [&program](uint32_t position) { return position < program.size() ? program[position] : -1; };
}

void ExpectDerangement(const uint8_t table[kSubstitutionEntries]) {
  bool seen[kSubstitutionEntries] = {};
  for (uint32_t v = 0; v < kSubstitutionEntries; ++v) {
    EXPECT_NE(table[v], v) << "entry " << v << " maps to itself";
    EXPECT_FALSE(seen[table[v]]) << "value " << int{table[v]} << " appears twice";
    seen[table[v]] = true;
  }
}

class ProtectedTest : public ::testing::Test {
 protected:
  void SetUp() override { gState.parser.passwordProtected = 1; }
  void TearDown() override { gState.parser.passwordProtected = 0; }
};

TEST(SubstitutionTableTest, IdentityWhenNotProtected) {
  gState.parser.passwordProtected = 0;
  ASSERT_EQ(BuildSubstitutionTableFrom(nullptr, 0, "ABC"), 0);
  std::vector<uint8_t> all(kSubstitutionEntries);
  std::iota(all.begin(), all.end(), 0);
  std::vector<uint8_t> copy(all.size());
  EXPECT_EQ(ApplySubstitution(copy.data(), all.data(), all.size()), copy.data());
  EXPECT_EQ(copy, all);
}

TEST(SubstitutionTableTest, PasswordGivesAPermutationWithoutFixedPoints) {
  const std::vector<uint8_t> program = ScrambledProgram(8000);
  for (const char* password : {"", "A", "ABC", "ZZZZZZZZZZZZ", "~~~~~~~~~~~~"}) {
    SCOPED_TRACE(password);
    uint8_t table[kSubstitutionEntries];
    ASSERT_EQ(DeriveSubstitutionTable(password, 7999, MemoryBytes(program), table), 0);
    ExpectDerangement(table);
  }
  uint8_t abc[kSubstitutionEntries];
  uint8_t abd[kSubstitutionEntries];
  ASSERT_EQ(DeriveSubstitutionTable("ABC", 7999, MemoryBytes(program), abc), 0);
  ASSERT_EQ(DeriveSubstitutionTable("ABD", 7999, MemoryBytes(program), abd), 0);
  EXPECT_NE(std::memcmp(abc, abd, sizeof abc), 0) << "the password does not move the start";
}

// Reads start at 512 plus the password's bytes; a byte equal to the value being assigned, or one
// already given an entry, is passed over.
TEST(SubstitutionTableTest, SkipsAByteEqualToIAndAUsedByte) {
  std::vector<uint8_t> program(1200, 0);
  const uint32_t start = 512 + 'A';
  const uint8_t run[] = {0x00, 0x05, 0x05, 0x01, 0x07, 0x00};
  std::memcpy(program.data() + start, run, sizeof run);
  // Then one of every value, shifted by one so that none lands on its own index.
  for (uint32_t v = 0; v < kSubstitutionEntries; ++v) program[start + sizeof run + v] = static_cast<uint8_t>(v + 1);
  uint8_t table[kSubstitutionEntries];
  ASSERT_EQ(DeriveSubstitutionTable("A", 1199, MemoryBytes(program), table), 0);
  EXPECT_EQ(table[0x05], 0);  // 0x00 at i = 0 skipped, 0x05 takes 0
  EXPECT_EQ(table[0x07], 1);  // 0x05 again and 0x01 at i = 1 skipped
  EXPECT_EQ(table[0x00], 2);
  ExpectDerangement(table);
}

// The byte at payloadOffset itself (the payload's first byte) is read, then position 0.
TEST(SubstitutionTableTest, ReadsUpToAndIncludingThePayloadOffsetThenFromZero) {
  const std::vector<uint8_t> program = ScrambledProgram(600);
  const uint32_t payloadOffset = 515;
  std::vector<uint32_t> asked;
  const ProgramByteAt byteAt = [&](uint32_t position) {
    asked.push_back(position);
    return program[position];
  };
  uint8_t table[kSubstitutionEntries];
  DeriveSubstitutionTable("", payloadOffset, byteAt, table);
  ASSERT_GE(asked.size(), 7u);
  EXPECT_EQ(std::vector<uint32_t>(asked.begin(), asked.begin() + 7), (std::vector<uint32_t>{512, 513, 514, 515, 0, 1, 2}));
  for (const uint32_t position : asked) ASSERT_LE(position, payloadOffset);
}

// Each refusal must come back, not loop: the test would hang (and time out) otherwise.
TEST(SubstitutionTableTest, RefusesATableThatCannotBeCompleted) {
  std::vector<uint8_t> lastIs255(900, 0xFF);
  // Values 1..254 and 0 take 0..254; for i = 255 only the byte 255 is left, and it equals i.
  for (uint32_t v = 0; v < 255; ++v) lastIs255[512 + v] = static_cast<uint8_t>((v + 1) % 255);
  std::vector<uint8_t> fewValues(700);
  for (size_t k = 0; k < fewValues.size(); ++k) fewValues[k] = static_cast<uint8_t>(k % 7);
  const std::vector<uint8_t> shortFile = ScrambledProgram(520);  // ends before payloadOffset
  const struct {
    const char* name;
    const std::vector<uint8_t>& program;
    uint32_t payloadOffset;
  } cases[] = {
      {"only 255 left for i = 255", lastIs255, 899},
      {"seven distinct values", fewValues, 699},
      {"file ends before the payload", shortFile, 4000},
      {"bare program, payloadOffset 0", fewValues, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t table[kSubstitutionEntries];
    EXPECT_EQ(DeriveSubstitutionTable("", c.payloadOffset, MemoryBytes(c.program), table), 1);
  }
}

TEST_F(ProtectedTest, FileTableIsTheDerivedTableAndThePositionComesBack) {
  const std::vector<uint8_t> program = ScrambledProgram(6000);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(program.data(), 1, program.size(), file), program.size());
  // The decompressor's place: part-way through, with the stream's buffer filled behind it.
  ASSERT_EQ(std::fseek(file, 4000, SEEK_SET), 0);
  uint8_t first[10];
  ASSERT_EQ(std::fread(first, 1, sizeof first, file), sizeof first);

  ASSERT_EQ(BuildSubstitutionTableFrom(file, 5000, "ABC"), 0);
  EXPECT_EQ(std::ftell(file), 4010);
  EXPECT_EQ(std::fgetc(file), program[4010]);

  uint8_t expected[kSubstitutionEntries];
  ASSERT_EQ(DeriveSubstitutionTable("ABC", 5000, MemoryBytes(program), expected), 0);
  for (uint32_t v = 0; v < kSubstitutionEntries; ++v) EXPECT_EQ(SubstitutionEntry(static_cast<uint8_t>(v)), expected[v]);

  std::fclose(file);

  // A refused build, one that reads to the end of a tiny file, leaves the position alone as well.
  const std::vector<uint8_t> tiny = ScrambledProgram(900);
  file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(tiny.data(), 1, tiny.size(), file), tiny.size());
  ASSERT_EQ(std::fseek(file, 123, SEEK_SET), 0);
  EXPECT_EQ(BuildSubstitutionTableFrom(file, 5000, "ABC"), 1);
  EXPECT_EQ(std::ftell(file), 123);
  EXPECT_EQ(std::fgetc(file), tiny[123]);
  std::fclose(file);
}

TEST_F(ProtectedTest, NoFileIsRefused) { EXPECT_EQ(BuildSubstitutionTableFrom(nullptr, 5000, "ABC"), 1); }

}  // namespace
}  // namespace keld
