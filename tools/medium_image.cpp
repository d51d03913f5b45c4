// Reading a medium for packing. A diskette read fails now and then and succeeds on the next try,
// so a track is read again before it is given up; only then are its sectors read one at a time,
// so that one bad sector costs that sector, not its track.
#include "tools/medium_image.h"

#include <cctype>
#include <cstring>

#include "platform/os/error_map.h"

namespace keldpack {

namespace {

std::string Position(const BadSector& b) {
  return "cylinder " + std::to_string(b.cylinder) + " head " + std::to_string(b.head) + " sector " +
         std::to_string(b.sector);
}

// A short read counts as a failure just as a failed call does.
bool ReadExactly(platform::Medium& medium, uint64_t offset, uint8_t* buffer, uint32_t length) {
  uint32_t got = 0;
  return medium.Read(offset, buffer, length, &got) && got == length;
}

}  // namespace

bool ReadMediumImage(platform::Medium& medium, const platform::MediumGeometry& g, bool allowBadSectors,
                     const TrackSink& sink, std::vector<BadSector>* bad, std::string* error) {
  bad->clear();
  const uint32_t sector = g.bytesPerSector;
  const uint64_t trackBytes = uint64_t{g.sectorsPerTrack} * sector;
  // A zero sector size or sectors per track would make offset += trackBytes loop forever, and zero
  // heads would divide by zero when a bad sector's position is computed. The 16 MiB cap bounds the
  // track buffer.
  if (sector == 0 || trackBytes == 0 || g.heads == 0 || trackBytes > (1u << 24)) {
    *error = "the drive reports no usable format";
    return false;
  }
  std::vector<uint8_t> track(trackBytes);
  for (uint64_t offset = 0; offset < g.bytes; offset += trackBytes) {
    // The last track is shorter when the size is not a whole number of tracks.
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(trackBytes, g.bytes - offset));
    bool read = false;
    for (int attempt = 0; attempt < kTrackReadTries && !read; ++attempt) {
      read = ReadExactly(medium, offset, track.data(), length);
      // Not-ready ends the whole read at once, since further tries cannot succeed without a
      // medium.
      if (!read && platform::GetLastError() == platform::kErrorNotReady) {
        *error = "the medium left the drive while it was read";
        return false;
      }
    }
    if (!read) {
      // Tracks are numbered with the head varying fastest. With 18 sectors of 512 bytes a track is
      // 9216 bytes, so offset 92160 is track 10: cylinder 5, head 0 on two heads.
      const uint64_t trackIndex = offset / trackBytes;
      for (uint32_t s = 0; s * sector < length; ++s) {
        uint8_t* at = track.data() + uint64_t{s} * sector;
        // Each sector gets two tries; the loop bound also covers a short last track.
        if (ReadExactly(medium, offset + uint64_t{s} * sector, at, sector) ||
            ReadExactly(medium, offset + uint64_t{s} * sector, at, sector)) {
          continue;
        }
        const BadSector b{static_cast<uint32_t>(trackIndex / g.heads), static_cast<uint32_t>(trackIndex % g.heads),
                          s + 1};
        // Without the option, the first sector that stays bad ends the read, and no further tracks
        // reach the sink.
        if (!allowBadSectors) {
          *error = "cannot read " + Position(b) + " (byte " + std::to_string(offset + uint64_t{s} * sector) +
                   "); give --allow-bad-sectors to fill unreadable sectors with F6h";
          return false;
        }
        bad->push_back(b);
        std::memset(at, kFormatFillByte, sector);
      }
    }
    // The sink gets each track once, in order, after its sectors were retried and filled, so it
    // never sees a partial track.
    if (!sink(track.data(), length)) {
      *error = "cannot keep the image that was read";
      return false;
    }
  }
  return true;
}

std::string BadSectorNote(const std::vector<BadSector>& bad) {
  constexpr size_t kListed = 40;
  std::string note = "Unreadable sectors of the source diskette, filled with F6h: ";
  // At most 40 positions are named. With 45 bad sectors the note lists 40 and ends ", and 5 more".
  for (size_t k = 0; k < bad.size() && k < kListed; ++k) note += (k ? ", " : "") + Position(bad[k]);
  if (bad.size() > kListed) note += ", and " + std::to_string(bad.size() - kListed) + " more";
  return note + ".";
}

bool IsDriveWord(const std::string& word) {
  // Exactly a letter and a colon: "a:" qualifies, "a:x" and "1:" do not.
  return word.size() == 2 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':';
}

std::unique_ptr<platform::Medium> OpenDriveForReading(const std::string& name, std::string* error) {
  constexpr auto kReadOnly = platform::MediumAccess::kReadOnly;
  // Other names go to OpenRemovableDevice, which sets error itself; a drive letter is upper-cased
  // before OpenMedium.
  if (!IsDriveWord(name)) return platform::OpenRemovableDevice(name, error, kReadOnly);
  std::unique_ptr<platform::Medium> medium =
      platform::OpenMedium(static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))), kReadOnly);
  if (medium == nullptr) {
    *error = "drive " + name + " is no removable drive (see KELD_DRIVES); name an image file as ./" + name;
  }
  return medium;
}

std::string MediumFailure(const std::string& name) {
  switch (platform::GetLastError()) {
    case platform::kErrorNotReady: return "no diskette (no medium) in " + name;
    case platform::kErrorUnrecognizedMedia: return "the diskette in " + name + " is unformatted or of an unknown format";
    default: break;
  }
  // Without a known platform code the errno reason is added, and when errno is 0 the text is just
  // "cannot read" and the name.
  const int err = platform::GetLastErrno();
  return "cannot read " + name + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

}  // namespace keldpack
