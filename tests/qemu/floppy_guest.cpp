// Runs inside the QEMU guest: writes an image onto a real floppy drive through the program's own
// disk code (drive opening, track writer, NT disk services, Linux floppy backend), and tells on the
// console what came of it.
//
//   floppy_guest run DRIVE IMAGE [force]   the drive run; prints "RESULT <status>"
//   floppy_guest format00 DRIVE IMAGE       formats cylinder 0, head 0 only; prints "RESULT <status>"
// The benchmark runs it too, on a virtual floppy.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/nt/nt_disk_services.h"
#include "core/target_drive.h"
#include "core/disk_geometry.h"
#include "core/restore_state.h"

using namespace keld;

namespace {

std::vector<uint8_t> ReadWhole(const char* path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path, "rb")) {
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
  }
  return bytes;
}

// The geometry of a 1.44 MB or 720 KB image, by its size.
bool UseImage(const std::vector<uint8_t>& image) {
  size_t row = image.size() == 1474560 ? 4 : image.size() == 737280 ? 2 : 99;
  if (row == 99) return false;
  gState.parser.geometry = UnpackGeometry(kGeometryTable[row]);
  gState.parser.geometry.cylinders = 80;
  gState.parser.cylinderCount = 80;
  gState.payload.imageBytes = static_cast<uint32_t>(image.size());
  return true;
}

int32_t Run(const std::vector<uint8_t>& image) {
  const DriveOpening opened = OpenTargetDrive(gState.options.targetDrive);
  std::printf("OPEN %d (status %d)\n", static_cast<int>(opened.fit), opened.status);
  if (opened.fit == MediumFit::kRefused) return opened.status;
  if (opened.fit == MediumFit::kFormatWhileCopying) gState.drive.forceFormat = 1;
  int32_t init = InitTrackWriter();
  if (init == 8) return init;
  const uint32_t trackBytes = gState.parser.trackBytes;
  for (size_t done = 0; done < image.size(); done += trackBytes) {
    std::memcpy(gState.parser.trackBuffer, image.data() + done, trackBytes);
    int32_t result = WriteTrack();
    if (result != 0) {
      if (gState.job.jobStatus == 0) gState.job.jobStatus = result;
      return result;
    }
  }
  std::printf("FORMATTED %s\n", gState.drive.forceFormat ? "yes" : "no");
  return gState.job.jobStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: floppy_guest run|format00 DRIVE IMAGE [force]\n");
    return 2;
  }
  gState.drive.isNtFamily = 1;
  std::snprintf(gState.options.targetDrive, sizeof gState.options.targetDrive, "%s", argv[2]);
  std::vector<uint8_t> image = ReadWhole(argv[3]);
  if (!UseImage(image)) {
    std::printf("RESULT bad-image\n");
    return 2;
  }
  int32_t status;
  if (std::strcmp(argv[1], "format00") == 0) {
    gState.drive.deviceHandle = nt::OpenNtVolume(gState.options.targetDrive);
    if (gState.drive.deviceHandle == nullptr) {
      std::printf("RESULT open-failed\n");
      return 1;
    }
    gState.drive.deviceHandle->Lock();
    gState.parser.trackBytes = 18 * 512;
    gState.parser.verifyBuffer = static_cast<uint8_t*>(std::calloc(gState.parser.trackBytes, 1));
    status = nt::FormatTrack(0, 0);
    gState.drive.driveOpened = 1;
  } else {
    gState.drive.forceFormat = argc > 4 && std::strcmp(argv[4], "force") == 0;
    status = Run(image);
  }
  if (gState.drive.driveOpened) ReleaseDrive();
  std::printf("RESULT %d\n", status);
  // Peak resident memory, for the benchmark that runs this program on a virtual floppy.
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) std::printf("PEAK %s", line + 7 + std::strspn(line + 6, " \t") - 1);
    std::fclose(f);
  }
  return 0;
}
