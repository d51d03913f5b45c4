// keld(1) as man renders it names every console word and every option the program takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/console_commands.h"

namespace keld {
namespace {

// The page as a reader sees it, with runs of white space made single spaces.
std::string RenderedPage() {
  const std::string command = "MANWIDTH=200 man -P cat -l '" KELD_SOURCE_DIR "/docs/keld.1' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  std::string squeezed;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += space ? ' ' : c;
  }
  return squeezed;
}

TEST(ManualPageTest, NamesEveryConsoleWordAndOption) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const std::string page = RenderedPage();
  ASSERT_NE(page.find("KELD(1)"), std::string::npos) << "the page did not render";
  const platform::ConsoleVocabulary& v = ConsoleCommands();
  for (size_t k = 0; k < v.wordCount; ++k) {
    EXPECT_NE(page.find(v.words[k].word), std::string::npos) << "console word: " << v.words[k].word;
  }
  // The command line's options (startup/command_line.cpp), as the synopsis and OPTIONS write them.
  const size_t options = page.find("OPTIONS");
  ASSERT_NE(options, std::string::npos);
  for (const char* option : {"drive:", "/D=", "/F", "/Q", "/T", "/I", "/H", "/?"}) {
    EXPECT_NE(page.find(option, options), std::string::npos) << "option: " << option;
  }
}

}  // namespace
}  // namespace keld
