// The command line on Windows: main's arguments come in the ANSI code page, which cannot name
// every file; the UTF-16 command line (GetCommandLineW, split by CommandLineToArgvW) can.
#include "platform/os/program_arguments.h"

#include <string>
#include <vector>

#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

#include <shellapi.h>

namespace platform {

void ProgramArguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  words.clear();
  for (int k = 0; k < count; ++k) words.push_back(Utf8FromUtf16(wide[k]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

}  // namespace platform
