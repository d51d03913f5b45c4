// Fuzz harness: the console host's input, any lines of words, against the whole program over a
// small self-restoring file. A run must end: one that hangs is a finding (libFuzzer's -timeout).
//
// Input: one byte of options (bit 0: the file is protected by the password "abc"; bit 1: /D= into
// the work folder, else a diskette run on the virtual floppy A:; bit 2: /Q), then the lines.
// Every '/' of the lines becomes '_', so that "name" (print to file) stays in the work folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/dialog_host.h"
#include "platform/hosts/host_console.h"
#include "tests/fuzz/sample_file.h"
#include "tests/fuzz/whole_run.h"

namespace {

struct Session {
  std::string input;
  std::FILE* file = nullptr;
  std::unique_ptr<platform::DialogHost> host;
  ~Session() {
    if (file != nullptr) std::fclose(file);
  }
};

// The console host's input thread is detached and its last act queues a task for the host: a
// session is kept for a few runs after its own, so that nothing it left behind finds it gone.
std::deque<std::unique_ptr<Session>> gRecent;

std::FILE* Output() {
  static std::FILE* out = std::fopen("/dev/null", "w");
  return out;
}

const std::string& ProgramFile(bool protectedFile) {
  static const std::string plain = [] {
    const std::string path = keld::fuzzing::WorkDir() + "/plain.keld";
    const std::vector<uint8_t> bytes = keld::fuzzing::SampleFile(0, "", true);
    if (!keld::fuzzing::WriteWholeFile(path, bytes.data(), bytes.size())) std::abort();
    return path;
  }();
  static const std::string secret = [] {
    const std::string path = keld::fuzzing::WorkDir() + "/secret.keld";
    const std::vector<uint8_t> bytes = keld::fuzzing::SampleFile(0, "abc", true);
    if (!keld::fuzzing::WriteWholeFile(path, bytes.data(), bytes.size())) std::abort();
    return path;
  }();
  return protectedFile ? secret : plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& work = keld::fuzzing::WorkDir();
  // A file named for printing lands in the work folder; the fuzzer's own paths stay as given.
  static const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (chdir(work.c_str()) != 0) std::abort();
  const uint8_t options = data[0];
  const std::string& program = ProgramFile(options & 1);
  std::vector<uint8_t> file;
  keld::fuzzing::ReadWholeFile(program, &file);
  std::vector<std::string> words;
  if (options & 2) words.push_back("/D=" + work + "/out.img");
  if (options & 4) words.push_back("/Q");

  // An unformatted diskette in A:, which a run formats while it copies.
  if (!keld::fuzzing::WriteWholeFile(work + "/a.img", data, 0)) std::abort();

  auto session = std::make_unique<Session>();
  session->input.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  for (char& c : session->input) {
    if (c == '/') c = '_';
  }
  // fmemopen refuses an empty buffer: an empty input is a file at its end at once.
  session->file = session->input.empty() ? std::fopen("/dev/null", "r")
                                         : fmemopen(session->input.data(), session->input.size(), "r");
  if (session->file == nullptr) std::abort();
  session->host.reset(platform::CreateConsoleHost(session->file, Output()));
  platform::SetHostForTesting(session->host.get());

  bool dialogShown = false;
  keld::fuzzing::RunKeld(program, keld::fuzzing::OffsetInFile(file.data(), file.size()), words, &dialogShown);
  if (dialogShown) {
    // The input thread reads to the end of its (memory) file at once; what it queued last runs here.
    while (!std::feof(session->file) && !std::ferror(session->file)) usleep(10);
    usleep(100);
    platform::RunQueuedEvents();
  }
  gRecent.push_back(std::move(session));
  if (gRecent.size() > 8) gRecent.pop_front();
  keld::fuzzing::RemoveStrayFiles({"plain.keld", "secret.keld"});
  if (fchdir(home) != 0) std::abort();
  return 0;
}
