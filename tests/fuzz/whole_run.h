// The whole program in one process for the harnesses that run it: KeldMain over a file of the
// harness's own (named as the program's file, its payload offset taken from its anchor), pauses
// that cost no time, and the shared state put back after each run.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "payload/payload_offset.h"
#include "payload/stub_patch.h"
#include "platform/media/drives.h"
#include "platform/os/sync.h"
#include "startup/entry.h"

namespace keld::fuzzing {

class InstantClock : public platform::Clock {
 public:
  void Sleep(uint32_t) override {}
};

// A private folder for the run's files; nothing is written anywhere else.
inline const std::string& WorkDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/keld-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) std::abort();
    return std::string(name.data());
  }();
  return dir;
}

inline bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

// Names in the work folder other than those listed: what a run left behind.
inline std::vector<std::string> StrayFiles(const std::vector<std::string>& expected) {
  std::vector<std::string> stray;
  DIR* dir = opendir(WorkDir().c_str());
  if (dir == nullptr) return stray;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool known = false;
    for (const std::string& k : expected) known = known || k == name;
    if (!known) stray.push_back(name);
  }
  closedir(dir);
  return stray;
}

inline void RemoveStrayFiles(const std::vector<std::string>& expected) {
  for (const std::string& name : StrayFiles(expected)) unlink((WorkDir() + "/" + name).c_str());
}

// The payload offset as the packer wrote it: behind the file's first anchor; 0 when it has none.
inline uint32_t OffsetInFile(const uint8_t* file, size_t size) {
  const std::vector<size_t> anchors = FindPayloadAnchors(file, size);
  if (anchors.empty() || anchors[0] + kPayloadAnchorBytes + 4 > size) return 0;
  const uint8_t* p = file + anchors[0] + kPayloadAnchorBytes;
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The only drives there are: A: and B: virtual floppies in the work folder, every other letter
// taken, so that no run ever reaches a drive of the machine.
inline void MapDrives() {
  static const bool mapped = [] {
    std::string spec = "A=" + WorkDir() + "/a.img,B=" + WorkDir() + "/b.img";
    for (char letter = 'C'; letter <= 'Z'; ++letter) spec += std::string(",") + letter + "=none";
    setenv("KELD_DRIVES", spec.c_str(), 1);
    platform::RefreshDrives();
    return true;
  }();
  (void)mapped;
}

// Runs the program over `programFile` (already written) with `words` as its command line, the host
// already in place. Returns its exit status. The worker is seen to its end and every handle and
// table of the run goes, so that the next run starts as a new process would.
// `dialogShown`: whether the main dialog ran (a host's input starts with it).
inline int RunKeld(const std::string& programFile, uint32_t payloadOffset, std::vector<std::string> words,
                   bool* dialogShown = nullptr) {
  static InstantClock clock;
  MapDrives();
  platform::SetClockForTesting(&clock);
  platform::SetModuleFileNameForTesting(programFile);
  SetPayloadOffsetForTesting(payloadOffset);
  ResetRestoreState();
  words.insert(words.begin(), programFile);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int status = KeldMain(static_cast<int>(words.size()), argv.data());
  // A run refused before its go-ahead leaves its worker waiting; the go-ahead with the run stopped
  // is what a user's later OK would give it.
  RestoreState& s = gState;
  if (dialogShown != nullptr) *dialogShown = s.dialog.dialogWindow.load() != nullptr;
  if (s.job.jobEnded == 0 && s.dialog.threadSem != nullptr) {
    s.job.cancelled = 1;
    platform::ReleaseSemaphore(s.dialog.threadSem, 1);
  }
  while (platform::LiveWorkerThreads() != 0) platform::Sleep(0), usleep(50);
  for (TextTable* t : {&s.parser.messageTable, &s.parser.textTable}) {
    std::free(t->entries);
    std::free(t->body);
    *t = TextTable{};
  }
  std::free(s.dialog.messageBuffer);
  std::free(s.parser.trackBuffer);
  std::free(s.parser.verifyBuffer);
  for (platform::Semaphore* sem : {s.dialog.dialogSemaphore, s.dialog.threadSem, s.dialog.dialogInit}) {
    if (sem != nullptr) platform::CloseHandle(sem);
  }
  ResetRestoreState();  // an image file still open goes with it
  return status;
}

}  // namespace keld::fuzzing
