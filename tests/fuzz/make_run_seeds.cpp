// Writes the seed corpora of the harnesses that take a whole self-restoring file (restore_run,
// decode_payload): small programs with their payload behind, packed by the packer's own code, with
// and without a password. Run once by hand; the seeds are kept in corpus/.
// Usage: make_run_seeds CORPUS_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "core/disk_geometry.h"
#include "payload/password_protection.h"
#include "payload/payload_writer.h"
#include "payload/stub_patch.h"
#include "tests/fuzz/sample_file.h"

namespace {

void Put(const std::string& dir, const std::string& name, uint8_t options, const std::string& password,
         const std::vector<uint8_t>& file) {
  std::vector<uint8_t> seed(13, 0);
  seed[0] = options;
  for (size_t k = 0; k < password.size() && k < 12; ++k) seed[1 + k] = static_cast<uint8_t>(password[k]);
  seed.insert(seed.end(), file.begin(), file.end());
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(seed.data(), 1, seed.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using keld::fuzzing::SampleFile;
  for (const std::string run : {"restore_run", "decode_payload"}) {
    const std::string dir = std::string(argv[1]) + "/" + run;
    // The smallest standard format, and a one-track medium the fuzzer runs through quickly.
    Put(dir, "plain_file", 0, "", SampleFile(0, "", false));
    Put(dir, "plain_test", 1, "", SampleFile(0, "", false));
    Put(dir, "secret_file", 0, "abc", SampleFile(0, "abc", false));
    Put(dir, "secret_wrong", 1, "abd", SampleFile(0, "abc", false));
    Put(dir, "tiny_quick", 2, "", SampleFile(0, "", true));
    Put(dir, "tiny_secret", 5, "Secret 7", SampleFile(0, "Secret 7", true));
    // Diskette runs on the virtual floppy A:, formatted to the image's size, and unformatted.
    Put(dir, "plain_floppy", 8 | 16, "", SampleFile(0, "", false));
    Put(dir, "tiny_floppy_unformatted", 8, "", SampleFile(0, "", true));
  }
  return 0;
}
