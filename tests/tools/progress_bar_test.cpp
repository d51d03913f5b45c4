// keldpack's progress bar: silent for quick work and off a terminal, one line for slow work.
#include "tools/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace keldpack {
namespace {

std::string Written(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(ProgressBar, AppearsOnlyForWorkThatTakesMoreThanASecond) {
  const struct {
    const char* name;
    bool terminal;
    double secondsTaken;
    bool drawn;
  } cases[] = {
      {"quick work on a terminal", true, 0.5, false},
      {"slow work on a terminal", true, 3.0, true},
      {"slow work into a file or pipe", false, 3.0, false},
  };
  for (const auto& c : cases) {
    std::FILE* to = std::tmpfile();
    ASSERT_NE(to, nullptr);
    double now = 100.0;
    {
      ProgressBar bar("packing", c.terminal, to, [&now] { return now; });
      for (int step = 1; step <= 10; ++step) {
        now += c.secondsTaken / 10;
        bar.Update(static_cast<uint64_t>(step) * 1000, 10000);
      }
    }
    const std::string text = Written(to);
    std::fclose(to);
    if (!c.drawn) {
      EXPECT_EQ(text, "") << c.name;
      continue;
    }
    // Drawn from the first report after the quiet second, redrawn in place, ended with a line feed.
    EXPECT_EQ(text.find("\rpacking ["), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find("] 100%\n"), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find(" 30%"), std::string::npos) << c.name << ": drawn before a second had passed: " << text;
    EXPECT_EQ(text.back(), '\n') << c.name;
  }
}

TEST(ProgressBar, RedrawsOnlyWhenThePercentageChanges) {
  std::FILE* to = std::tmpfile();
  ASSERT_NE(to, nullptr);
  double now = 0.0;
  ProgressBar bar("reading", true, to, [&now] { return now; });
  now = 2.0;
  for (uint64_t done = 0; done <= 1000000; done += 100) bar.Update(done, 1000000);
  bar.Finish();
  bar.Finish();  // a second end adds nothing
  const std::string text = Written(to);
  std::fclose(to);
  size_t draws = 0;
  for (const char c : text) draws += c == '\r';
  EXPECT_EQ(draws, 101u);
  EXPECT_EQ(text.find('\n'), text.size() - 1);
}

}  // namespace
}  // namespace keldpack
