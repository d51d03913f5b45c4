// The standard catalogue: row count, the code page 437 banner, exact texts and the record body.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/message_catalogue.h"
#include "records/message_rows.h"

namespace keld {
namespace {

// Splits on '\n' and keeps the piece after the last newline. For example, "a\nb\n" gives "a", "b"
// and an empty string, so callers must skip empty pieces.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(StandardCatalogue, BannerBoxIsFiftyOneCodePage437CharactersWide) {
  const std::string top = StandardMessage(6);
  // Row 6 opens with a newline, so its first piece from Lines is empty and the loop below skips
  // it.
  EXPECT_EQ(top.front(), '\n');
  // Rows 6 to 10 draw the box. Each non-empty line is 51 bytes: an edge byte, 49 inner bytes and
  // another edge byte.
  for (uint32_t row : {6u, 7u, 8u, 9u, 10u}) {
    const std::string text = StandardMessage(row);
    ASSERT_EQ(text.back(), '\n') << "row " << row;
    for (const std::string& line : Lines(text)) {
      if (line.empty()) continue;
      EXPECT_EQ(line.size(), 51u) << "row " << row << ": " << line;
    }
  }
  // The top edge is a corner byte, 49 \xCD bytes and another corner. Row 10 repeats that shape
  // with its own corners and no leading newline.
  EXPECT_EQ(top.substr(0, 2), "\n\xC9");
  EXPECT_EQ(top.substr(top.size() - 2), "\xBB\n");
  EXPECT_EQ(top.substr(2, 49), std::string(49, '\xCD'));
  const std::string bottom = StandardMessage(10);
  EXPECT_EQ(bottom, "\xC8" + std::string(49, '\xCD') + "\xBC\n");
  // Rows 7 to 9 hold their text between \xBA bytes at both ends.
  for (uint32_t row : {7u, 8u, 9u}) {
    const std::string text = StandardMessage(row);
    EXPECT_EQ(text.front(), '\xBA') << "row " << row;
    EXPECT_EQ(text.substr(text.size() - 2), "\xBA\n") << "row " << row;
  }
}

TEST(StandardCatalogue, OnlyTheDegreeRowAndTheBannerLeaveAscii) {
  EXPECT_STREQ(StandardMessage(5), "The system returns the error n\xF8 ");
  for (uint32_t row = 0; row < kStandardCatalogueRows; ++row) {
    // Rows 5 to 10 are skipped because row 5 is checked whole above and rows 6 to 10 form the box.
    if (row >= 5 && row <= 10) continue;
    for (const char* p = StandardMessage(row); *p; ++p) {
      EXPECT_LT(static_cast<unsigned char>(*p), 0x80) << "row " << row;
    }
  }
}

// A standard row that did not take what the program passes would fall back to nothing useful.
TEST(StandardCatalogue, RowsTheProgramFormatsTakeTheArgumentsItPasses) {
  // Each signature lists, in order, the arguments the program passes when it formats that row.
  // FormatMatches must accept the row's text against them.
  const struct {
    uint32_t row;
    const char* signature;
  } cases[] = {
      {kMsgCannotOpen, "s"}, {kMsgCannotOpenOwnFile, "s"}, {kMsgChecksums, "sll"},
      {kMsgImageSize, "l"},  {kMsgOpenDriveError, "si"},   {kMsgConfirmDrive, "i"},
  };
  for (const auto& c : cases) EXPECT_TRUE(FormatMatches(StandardMessage(c.row), c.signature)) << "row " << c.row;
  EXPECT_EQ(std::strlen(StandardMessage(66)), 25u) << "\\007 stays four characters";
}

TEST(StandardCatalogue, EmptyRowsAndRowsPastTheEnd) {
  // Rows inside the table may be empty, and row 1000 lies past the end yet still returns an empty
  // string.
  for (uint32_t row : {24u, 93u, 94u, 95u, 96u, 97u, 98u, 106u, 107u, 108u, 109u, 110u, 1000u}) {
    EXPECT_STREQ(StandardMessage(row), "") << "row " << row;
  }
  // Row 99 has text, so the empty run that starts at 93 stops at 98.
  EXPECT_STRNE(StandardMessage(99), "");
}

TEST(StandardCatalogue, CreditRowsNameTheProjectAndNoAddress) {
  for (uint32_t row : {8u, 25u, 64u}) {
    const std::string text = StandardMessage(row);
    EXPECT_NE(text.find("KELD project"), std::string::npos) << "row " << row;
    EXPECT_EQ(text.find('@'), std::string::npos) << "row " << row;
    EXPECT_EQ(text.find("://"), std::string::npos) << "row " << row;
  }
  // rfind starting at 0 can only match at position 0, so this is a starts-with check.
  EXPECT_EQ(std::string(StandardMessage(64)).rfind("KELD", 0), 0u) << "row 64 starts with the program's name";
}

TEST(StandardCatalogue, BodyHoldsEveryRowFollowedByNul) {
  const std::string body = StandardCatalogueBody();
  ASSERT_FALSE(body.empty());
  ASSERT_EQ(body.back(), '\0');
  std::vector<std::string> rows;
  size_t start = 0;
  // Because the body ends with a NUL, splitting on NUL leaves no empty trailing piece. This yields
  // one piece per row, in row order.
  for (size_t nul; (nul = body.find('\0', start)) != std::string::npos; start = nul + 1) {
    rows.push_back(body.substr(start, nul - start));
  }
  ASSERT_EQ(rows.size(), kStandardCatalogueRows);
  for (uint32_t row = 0; row < kStandardCatalogueRows; ++row) EXPECT_EQ(rows[row], StandardMessage(row));
}

}  // namespace
}  // namespace keld
