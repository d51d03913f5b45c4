// Names and system texts in UTF-8 meet the program's code page 437 texts: what 437 has comes back
// unchanged, and each character it lacks becomes one '?', however many bytes it took.
#include "platform/os/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodepageTest, Utf8IntoCodePage437) {
  const struct {
    const char* utf8;
    const char* oem;
  } cases[] = {
      {"plain.img", "plain.img"},
      {"R\xC3\xA9sum\xC3\xA9-\xC3\xB1.img", "R\x82sum\x82-\xA4.img"},  // é and ñ are in 437
      {"\xE6\x97\xA5\xE6\x9C\xAC/x.img", "?" "?/x.img"},               // three bytes each, absent
      {"disk\xF0\x9F\x92\xBE.img", "disk?.img"},                       // four bytes, absent
      {"cut\xC3", "cut?"},                                              // a sequence cut short
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToOem(c.utf8), c.oem) << c.utf8;
}

TEST(CodepageTest, CodePage437RoundTrip) {
  const std::string oem = "\x82\xA4 \xB0\xB1\xB2 \xC9\xCD\xBB";
  EXPECT_EQ(platform::Utf8ToOem(platform::OemToUtf8(oem.c_str())), oem);
}

}  // namespace
