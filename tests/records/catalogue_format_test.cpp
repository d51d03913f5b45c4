// Rows of the message table used as printf formats: the conversions are checked before formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/message_catalogue.h"
#include "core/restore_state.h"

namespace keld {
namespace {

// Each signature holds one letter per argument: the cases pair s with %s, i with %u and %c, l with
// %lX and %lu, while %% takes none. A type that differs, a count off either way, %n, a * width, a
// huge width, %f or a trailing lone % makes the pair fail.
TEST(CatalogueFormat, ConversionsMustMatchTheArguments) {
  struct Case {
    const char* format;
    const char* signature;
    bool matches;
  } cases[] = {
      {"%s Open drive error =%u", "si", true},
      {"\n%s Expected/Actual CheckSums are:X\"%08lX\",X\"%08lX\"", "sll", true},
      {"100%% done %c", "i", true},
      {"Image for a %lu bytes diskette", "i", false},
      {"%s %s", "s", false},
      {"%s", "ss", false},
      {"%n", "i", false},
      {"%*d", "i", false},
      {"%999999d", "i", false},
      {"%f", "i", false},
      {"cut %", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMatches(c.format, c.signature), c.matches) << c.format;
}

TEST(CatalogueFormat, StandardRowsFormatAsTheProgramUsesThem) {
  // With the state reset, the rows come out as the standard texts, and the prefix argument fills
  // each row's leading %s.
  ResetRestoreState();
  char out[256];
  FormatMessage(out, sizeof out, 65, "sll", kTitlePrefix, 0xE297FA34ul, 0x1ul);
  EXPECT_STREQ(out, "\nKELD -   Expected/Actual CheckSums are:X\"E297FA34\",X\"00000001\"");
  FormatMessage(out, sizeof out, 69, "si", kTitlePrefix, 2002u);
  EXPECT_STREQ(out, "KELD -   Open drive error =2002");
  FormatMessage(out, sizeof out, 68, "l", 1474560ul);
  EXPECT_STREQ(out, "Image for a 1474560 bytes diskette");
  // 'B' goes in as an int, which is the i that %c takes.
  FormatMessage(out, sizeof out, 92, "i", 'B');
  EXPECT_STREQ(out, "Are you sure you want to write to drive B ?");
}

TEST(CatalogueFormat, PayloadRowWithOtherConversionsFallsBackToTheStandardText) {
  ResetRestoreState();
  std::string body;
  // Builds a payload table holding every standard row, with row 69 swapped for a format that does
  // not fit "si" and row 68 for one that fits "l". Row 69 then falls back to the standard text,
  // while row 68 uses the payload's.
  for (uint32_t row = 0; row < kStandardCatalogueRows; ++row) {
    body += row == 69 ? std::string("%s %s %n") : row == 68 ? std::string("Disk of %lu bytes") : StandardMessage(row);
    body += '\0';
  }
  std::vector<char*> entries;
  // Each entry starts one byte past the previous text's terminating NUL, and the body's final NUL
  // ends the walk exactly at body.size().
  for (size_t k = 0; k < body.size(); k += std::strlen(body.data() + k) + 1) entries.push_back(body.data() + k);
  gState.parser.messageTable.entries = entries.data();
  gState.parser.messageTable.count = static_cast<uint32_t>(entries.size());
  char out[256];
  FormatMessage(out, sizeof out, 69, "si", kTitlePrefix, 15u);
  EXPECT_STREQ(out, "KELD -   Open drive error =15");
  FormatMessage(out, sizeof out, 68, "l", 737280ul);
  EXPECT_STREQ(out, "Disk of 737280 bytes");
  EXPECT_STREQ(Msg(200), "");  // no such row anywhere
  // The table points into this test's locals, so it is cleared before they go.
  gState.parser.messageTable = TextTable{};
}

}  // namespace
}  // namespace keld
