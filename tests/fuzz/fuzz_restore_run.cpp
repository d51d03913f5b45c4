// Fuzz harness: the whole restore job over a self-restoring file of any content: the header, the
// decompressor, the record parser, the typed password and its substitution, and either the /D=
// image file or Test only, driven through the main dialog as a user would drive it.
//
// Input: one byte of options (bit 0: Test only; bit 1: /Q, without Test only; bit 2: /F; bit 3: a diskette run on A:,
// a virtual floppy, else /D=; bit 4: the floppy formatted to the image's size, else unformatted),
// 12 bytes of the typed password (up to the first NUL), then the file itself, its payload offset
// behind its anchor.
//
// What must hold: a run that ends with 0 has written the image and nothing else, the same bytes
// keldpack's decoder restores, as long as the geometry says, matching the stored CRC-32; a run
// that fails leaves the image file it names as it was; no run leaves a file behind, and Test only
// writes none.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "core/disk_geometry.h"
#include "records/payload_reader.h"
#include "platform/hosts/dialog_host.h"
#include "platform/os/sync.h"
#include "tests/fuzz/whole_run.h"
#include "ui/control_ids.h"

namespace {

using keld::gState;

// Plays the user: waits until the job stands at its go-ahead (or has ended), types the password,
// presses OK or Test only, waits for the end of the run and presses Quit.
class UserHost : public platform::DialogHost {
 public:
  UserHost(std::string password, bool testOnly) : password_(std::move(password)), testOnly_(testOnly) {
    platform::SetHostForTesting(this);
  }
  ~UserHost() override { platform::SetHostForTesting(nullptr); }

  void RunModal(platform::Dialog& dialog) override {
    while (!dialog.ended) {
      platform::RunQueuedEvents();
      if (dialog.ended) break;
      if (dialog.tpl->resourceId != keld::kMainDialogId) {
        platform::DeliverCommand(dialog, keld::kIdNo);  // a question: the drive is A:, so none expected
        continue;
      }
      Step(dialog);
    }
  }
  void Wake() override {}
  void Created(platform::Dialog&) override {}
  void Destroyed(platform::Dialog&) override {}
  void ControlChanged(platform::Dialog&, platform::ControlState&) override {}
  void CaptionChanged(platform::Dialog&) override {}
  void ListAppended(platform::Dialog&, platform::ControlState&, const std::string&) override {}
  void FocusChanged(platform::Dialog&) override {}
  void Moved(platform::Dialog&) override {}
  void ScreenSize(int* width, int* height) override { *width = 1024, *height = 768; }
  void ClientSize(platform::Dialog&, int* width, int* height) override { *width = 600, *height = 400; }
  void DrawBumpEdge(platform::Dialog&, platform::Rect) override {}
  void FillSolidRect(platform::Dialog&, platform::Rect, platform::Rgb) override {}
  void MessageBox(platform::Dialog*, const std::string&, const std::string&, platform::BoxIcon) override {}

 private:
  enum Phase { kWaitGoAhead, kGiveGoAhead, kWaitEnd, kQuit };

  void Step(platform::Dialog& dialog) {
    switch (phase_) {
      case kWaitGoAhead:
        if (gState.job.jobEnded) {
          phase_ = kQuit;
        } else if (!platform::WorkUnderWay()) {
          phase_ = kGiveGoAhead;  // after the events the worker queued before it stopped
        } else {
          Pause();
        }
        return;
      case kGiveGoAhead:
        if (!gState.job.goAheadGiven) {
          platform::SetDlgItemText(&dialog, keld::kIdPassword, password_.c_str());
          platform::DeliverCommand(dialog, testOnly_ ? keld::kIdTestOnly : keld::kIdOk);
        }
        if (!gState.job.goAheadGiven && !gState.job.jobEnded) {
          // Refused (a wrong password): the user gives up, and the worker leaves its wait stopped.
          platform::DeliverCommand(dialog, keld::kIdEscape);
          platform::ReleaseSemaphore(gState.dialog.threadSem, 1);
        }
        phase_ = kWaitEnd;
        return;
      case kWaitEnd:
        if (gState.job.jobEnded) {
          phase_ = kQuit;
        } else {
          Pause();
        }
        return;
      case kQuit:
        platform::DeliverCommand(dialog, keld::kIdQuit);
        if (!dialog.ended) platform::EndDialog(&dialog, 0);
        return;
    }
  }
  static void Pause() { usleep(20); }

  std::string password_;
  bool testOnly_;
  Phase phase_ = kWaitGoAhead;
};

const char kSentinel[] = "the file as it was before the run";

// A blank diskette for A:: formatted (zeros, as large as the file's header says the image is), or
// an empty file, which is an unformatted one.
std::vector<uint8_t> FormattedSize(const std::string& program, uint32_t offset, bool formatted) {
  if (!formatted) return {};
  std::FILE* f = std::fopen(program.c_str(), "rb");
  if (f == nullptr) return {};
  uint8_t header[keld::kDiskGeometryBytes] = {};
  const bool got = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(header, 1, sizeof header, f) == sizeof header;
  std::fclose(f);
  if (!got) return {};
  const keld::Geometry g = keld::UnpackGeometry(header);
  const uint64_t bytes = uint64_t{g.bytesPerSector} * keld::TotalSectors(g);
  return std::vector<uint8_t>(bytes <= (4u << 20) ? bytes : 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using keld::fuzzing::WorkDir;
  if (size < 13) return 0;
  const uint8_t options = data[0];
  const bool testOnly = (options & 1) != 0;
  const bool diskette = !testOnly && (options & 8) != 0;
  std::string password;
  for (size_t k = 1; k < 13 && data[k] != 0; ++k) password += static_cast<char>(data[k]);
  const uint8_t* file = data + 13;
  const size_t fileBytes = size - 13;

  const std::string program = WorkDir() + "/disk.keld";
  const std::string target = WorkDir() + "/out.img";
  const std::string floppy = WorkDir() + "/a.img";
  if (!keld::fuzzing::WriteWholeFile(program, file, fileBytes)) std::abort();
  if (!keld::fuzzing::WriteWholeFile(target, reinterpret_cast<const uint8_t*>(kSentinel), sizeof kSentinel)) {
    std::abort();
  }
  const uint32_t offset = keld::fuzzing::OffsetInFile(file, fileBytes);
  const std::vector<uint8_t> blank = FormattedSize(program, offset, options & 16);
  if (!keld::fuzzing::WriteWholeFile(floppy, blank.data(), blank.size())) std::abort();
  std::vector<std::string> words;
  if (!testOnly && !diskette) words.push_back("/D=" + target);
  // /Q presses OK by itself: with Test only asked for, the user's button would come too late.
  if ((options & 2) && !testOnly) words.push_back("/Q");
  if (options & 4) words.push_back("/F");

  int status;
  {
    UserHost user(password, testOnly);
    status = keld::fuzzing::RunKeld(program, offset, words);
  }

  // KELD_FUZZ_SHOW=1 shows each run's status, for reading a finding.
  if (std::getenv("KELD_FUZZ_SHOW")) std::fprintf(stderr, "status %d\n", status);
  const std::vector<std::string> stray = keld::fuzzing::StrayFiles({"disk.keld", "out.img", "a.img"});
  if (!stray.empty()) {
    std::fprintf(stderr, "the run (status %d) left %s behind\n", status, stray[0].c_str());
    std::abort();
  }
  std::vector<uint8_t> written;
  keld::fuzzing::ReadWholeFile(target, &written);
  const bool untouched = written == std::vector<uint8_t>(kSentinel, kSentinel + sizeof kSentinel);
  if (diskette && !untouched) {
    std::fprintf(stderr, "a diskette run (status %d) changed the image file\n", status);
    std::abort();
  }
  if (diskette) {
    keld::fuzzing::ReadWholeFile(floppy, &written);
  } else {
    std::vector<uint8_t> disk;
    keld::fuzzing::ReadWholeFile(floppy, &disk);
    if (disk != blank) {
      std::fprintf(stderr, "a run without a drive (status %d) wrote the diskette\n", status);
      std::abort();
    }
  }
  if (status != keld::kStatusOk || testOnly) {
    if (!diskette && !untouched) {
      std::fprintf(stderr, "a run with status %d changed the named file\n", status);
      std::abort();
    }
    return 0;
  }

  // A success: the file holds the image, byte for byte what the payload carries.
  keld::PayloadInfo info;
  keld::DecodeResult result;
  std::string error;
  std::vector<uint8_t> decoded;
  const keld::ImageSink sink = [&](const uint8_t* d, size_t n) {
    decoded.insert(decoded.end(), d, d + n);
    return true;
  };
  bool sound = keld::ReadPayloadInfo(program, &info, &error) &&
               keld::DecodePayload(program, info.passwordProtected ? password.c_str() : nullptr, sink, &info,
                                   &result, &error);
  keld::ResetRestoreState();  // the decoder's state is not the next run's
  if (!sound) {
    std::fprintf(stderr, "the restorer succeeded where the decoder refuses: %s\n", error.c_str());
    std::abort();
  }
  // A diskette may be larger than the image; what lies behind it is not the run's.
  if (diskette && written.size() > decoded.size()) written.resize(decoded.size());
  if (written != decoded || written.size() != info.imageBytes) {
    std::fprintf(stderr, "a success wrote %zu bytes that are not the %zu-byte image\n", written.size(),
                 decoded.size());
    std::abort();
  }
  const auto crc = static_cast<uint32_t>(crc32(0, written.data(), static_cast<uInt>(written.size())));
  if (info.hasStoredChecksum && crc != info.storedChecksum) {
    std::fprintf(stderr, "a success wrote an image whose CRC-32 %08x is not the stored %08x\n", crc,
                 info.storedChecksum);
    std::abort();
  }
  return 0;
}
