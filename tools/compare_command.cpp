// The compare command. The file's image is decoded (and its CRC-32 checked) first, so that a
// difference is the diskette's and never a damaged file's; the source is then read track by track
// in the image's geometry, with the retries of a pack, and only ever opened for reading.
#include "tools/compare_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/file_io.h"
#include "platform/media/media.h"
#include "tools/decoded_image.h"
#include "tools/image_compare.h"
#include "tools/json_writer.h"
#include "tools/medium_image.h"

namespace keldpack {

namespace {

// Gives the word written as a mismatch's "kind" in the JSON report; a value outside the three
// handled kinds yields an empty string.
const char* MismatchWord(Mismatch m) {
  switch (m) {
    case Mismatch::kDiffers: return "differs";
    case Mismatch::kUnreadable: return "unreadable";
    case Mismatch::kMissing: return "missing";
  }
  return "";
}

// The opened source, owned through medium. bytes is the length the comparison is told the source
// holds: the sensed diskette size for a drive, the file length otherwise.
struct Source {
  std::unique_ptr<platform::Medium> medium;
  uint64_t bytes = 0;
  bool drive = false;
};

// A drive word skips the status lookup and is opened as a drive, as is a block device; a regular
// file opens as a read-only virtual floppy, and any other kind fails with a message. On a true
// return the medium is claimed, and RunCompare unclaims it once the comparison ends.
bool OpenSource(const std::string& name, Source* s, std::string* error) {
  const platform::FileStatus status = IsDriveWord(name) ? platform::FileStatus{} : platform::StatusOf(name);
  if (IsDriveWord(name) || status.kind == platform::FileKind::kBlockDevice) {
    s->medium = OpenDriveForReading(name, error);
    if (s->medium == nullptr) return false;
    s->drive = true;
  } else if (!status.Exists()) {
    // A status that exists neither as a file nor as absent reports the errno left by the status
    // lookup.
    const bool absent = status.kind == platform::FileKind::kAbsent;
    *error = name + (absent ? " does not exist" : std::string(": ") + std::strerror(errno));
    return false;
  } else if (status.kind != platform::FileKind::kRegular) {
    *error = name + " is neither an image file nor a diskette drive";
    return false;
  } else {
    s->medium = platform::OpenVirtualFloppy(name, platform::MediumAccess::kReadOnly);
  }
  // A claim that is refused is reported as the medium being in use.
  if (!s->medium->Claim()) {
    *error = name + " is in use (a mounted file system?); unmount it first";
    return false;
  }
  if (s->drive) {
    // The drive finds the diskette's format; the bytes beyond the image are not read.
    platform::MediumGeometry g;
    if (!s->medium->Sense(&g)) {
      *error = MediumFailure(name);
      return false;
    }
    // Only the drive's sensed size is taken, so bytes beyond the image's extent are never read.
    s->bytes = g.bytes;
  } else if (!s->medium->Length(&s->bytes)) {
    *error = MediumFailure(name);
    return false;
  }
  return true;
}

// Runs of sectors of one track with the same mismatch, as "sectors 1-18" or "sector 5".
void PrintMismatches(const std::vector<SectorMismatch>& list) {
  // Adjacent entries of the list are merged into one line while they share the track and kind and
  // their sector numbers rise by one. For example, sectors 3, 4 and 5 of cylinder 0 head 1 that
  // differ print as "cylinder 0 head 1 sectors 3-5 differ", and a gap or a new track starts a new
  // line.
  for (size_t i = 0; i < list.size();) {
    size_t j = i;
    while (j + 1 < list.size() && list[j + 1].cylinder == list[i].cylinder && list[j + 1].head == list[i].head &&
           list[j + 1].kind == list[i].kind && list[j + 1].sector == list[j].sector + 1) {
      ++j;
    }
    const Mismatch kind = list[i].kind;
    const bool one = i == j;
    // The verb is singular for a lone sector and plural for a run.
    const char* verb = kind == Mismatch::kDiffers ? (one ? "differs" : "differ")
                       : kind == Mismatch::kUnreadable ? (one ? "is unreadable" : "are unreadable")
                                                       : (one ? "is missing from the source" : "are missing from the source");
    if (one) {
      std::printf("cylinder %u head %u sector %u %s\n", list[i].cylinder, list[i].head, list[i].sector, verb);
    } else {
      std::printf("cylinder %u head %u sectors %u-%u %s\n", list[i].cylinder, list[i].head, list[i].sector,
                  list[j].sector, verb);
    }
    i = j + 1;
  }
}

}  // namespace

// The image is decoded before the source is opened, so a damaged or refused file returns 1 without
// the source being touched. In JSON mode it still prints an object with equal false and the
// problem.
int RunCompare(const CompareOptions& o) {
  std::string error;
  DecodedImage image;
  if (!image.Decode(o.file, o.hasPassword ? o.password.c_str() : nullptr, &error)) {
    std::fprintf(stderr, "keldpack: %s: %s\n", o.file.c_str(), error.c_str());
    if (o.json) {
      JsonWriter j;
      j.String("file", o.file);
      j.String("source", o.source);
      j.Bool("equal", false);
      j.String("problem", o.file + ": " + error);
      std::fputs(j.Finish().c_str(), stdout);
    }
    return 1;
  }
  const keld::Geometry& geometry = image.info().geometry;
  const uint32_t sectorBytes = geometry.bytesPerSector;
  const uint64_t imageBytes = image.bytes();
  // A zero sector size gives zero sectors rather than dividing by zero; a 1474560-byte image of
  // 512-byte sectors gives 2880.
  const uint64_t totalSectors = sectorBytes == 0 ? 0 : imageBytes / sectorBytes;

  Source source;
  std::string readProblem;
  Comparison comparison;
  // A source that fails to open or to compare leaves the comparison at its defaults. The failure
  // goes into readProblem, and the report is still written with equal false.
  if (!OpenSource(o.source, &source, &error)) {
    readProblem = error;
  } else {
    const ImageBytes expected = [&](uint64_t offset, uint8_t* buffer, size_t length) {
      return image.ReadAt(offset, buffer, length);
    };
    if (!CompareWithImage(*source.medium, source.bytes, geometry, imageBytes, expected, &comparison, &error)) {
      readProblem = error;
    }
    // The claim taken by OpenSource is released only on this path, where opening succeeded.
    source.medium->Unclaim();
  }
  const uint64_t comparedBytes = comparison.comparedBytes;
  const std::vector<SectorMismatch>& mismatches = comparison.mismatches;

  // Each mismatch is counted by its kind's integer value, and the summary and JSON read slot 0 as
  // differing, 1 as unreadable and 2 as missing.
  size_t counts[3] = {};
  for (const SectorMismatch& m : mismatches) ++counts[static_cast<int>(m.kind)];
  // A source longer than the image is not a mismatch: a 1474560-byte diskette holding a
  // 737280-byte image can still be equal, and only gains the note.
  const bool larger = readProblem.empty() && source.bytes > imageBytes;
  const bool equal = readProblem.empty() && mismatches.empty();
  std::string summary;
  if (!readProblem.empty()) {
    summary = o.source + ": " + readProblem;
  } else if (equal) {
    summary = o.source + " matches " + o.file + ": all " + std::to_string(totalSectors) + " sectors (" +
              std::to_string(imageBytes) + " bytes) are equal";
  } else {
    summary = o.source + " differs from " + o.file + ": " + std::to_string(mismatches.size()) + " of " +
              std::to_string(totalSectors) + " sectors (" + std::to_string(counts[0]) + " differ, " +
              std::to_string(counts[1]) + " unreadable, " + std::to_string(counts[2]) + " missing)";
  }
  const std::string note = larger ? o.source + " holds " + std::to_string(source.bytes) +
                                        " bytes, more than the image's " + std::to_string(imageBytes) +
                                        "; only the image's extent was compared"
                                  : std::string();

  // The JSON object is written even after a read problem, with sourceBytes as far as OpenSource
  // got. The summary then goes to standard error, so standard output holds only JSON.
  if (o.json) {
    JsonWriter j;
    j.String("file", o.file);
    j.String("source", o.source);
    j.Bool("equal", equal);
    if (!readProblem.empty()) j.String("problem", readProblem);
    j.BeginObject("geometry");
    j.Number("cylinders", geometry.cylinders);
    j.Number("heads", geometry.heads);
    j.Number("sectorsPerTrack", geometry.sectorsPerTrack);
    j.Number("bytesPerSector", sectorBytes);
    j.EndObject();
    j.Number("imageBytes", imageBytes);
    j.Number("sourceBytes", source.bytes);
    j.Number("comparedBytes", comparedBytes);
    j.Number("sectors", totalSectors);
    j.Number("differing", counts[0]);
    j.Number("unreadable", counts[1]);
    j.Number("missing", counts[2]);
    j.Bool("sourceLarger", larger);
    j.BeginArray("mismatches");
    for (const SectorMismatch& m : mismatches) {
      j.BeginObject(nullptr);
      j.Number("cylinder", m.cylinder);
      j.Number("head", m.head);
      j.Number("sector", m.sector);
      j.String("kind", MismatchWord(m.kind));
      j.EndObject();
    }
    j.EndArray();
    std::fputs(j.Finish().c_str(), stdout);
    if (!readProblem.empty()) std::fprintf(stderr, "keldpack: %s\n", summary.c_str());
  } else {
    // Text mode prints the mismatch lines, then the note, then the summary; the summary goes to
    // standard error when the read failed.
    PrintMismatches(mismatches);
    if (!note.empty()) std::printf("note: %s\n", note.c_str());
    if (readProblem.empty()) {
      std::printf("%s\n", summary.c_str());
    } else {
      std::fprintf(stderr, "keldpack: %s\n", summary.c_str());
    }
  }
  return equal ? 0 : 1;
}

}  // namespace keldpack
