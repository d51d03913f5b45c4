// The list command. A file that carries a payload is decoded first (its CRC-32 checked), so what is
// listed is what the diskette will hold; any other regular file is taken as a plain image.
#include "tools/list_command.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/file_io.h"
#include "tools/decoded_image.h"
#include "tools/fat_names.h"
#include "tools/fat_volume.h"
#include "tools/json_writer.h"

namespace keldpack {

namespace {

// A file that cannot be read: the reason, and for a script the same in JSON.
int Fail(const ListOptions& o, const std::string& message) {
  std::fprintf(stderr, "keldpack: %s\n", message.c_str());
  // With --json a script still gets one object on standard output, the file with a null file
  // system and the same message, besides the line on standard error; the 1 returned becomes
  // RunList's exit status.
  if (o.json) {
    JsonWriter j;
    j.String("file", o.file);
    j.Null("fileSystem");
    j.String("problem", message);
    std::fputs(j.Finish().c_str(), stdout);
  }
  return 1;
}

// A plain image file, read where it lies.
class PlainImage {
 public:
  // Refuses anything but a regular file, so directories, devices and FIFOs get a reason here. The
  // size kept from the status is the bound for every later ReadAt.
  bool Open(const std::string& path, std::string* error) {
    if (!file_.OpenForReading(path)) {
      *error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    const platform::FileStatus status = file_.Status();
    if (status.kind == platform::FileKind::kUnknown) {
      *error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    if (status.kind != platform::FileKind::kRegular) {
      *error = path + " is not a regular file";
      return false;
    }
    bytes_ = status.bytes;
    return true;
  }
  bool ReadAt(uint64_t offset, uint8_t* buffer, size_t length) const {
    // Written so that offset plus length is never computed and cannot wrap. With bytes_ 1474560
    // and offset 1474048, a length of 512 passes and 1024 fails because only 512 bytes remain.
    if (offset > bytes_ || length > bytes_ - offset) return false;
    return file_.ReadWholeAt(buffer, length, offset);
  }
  uint64_t bytes() const { return bytes_; }

 private:
  platform::File file_;
  uint64_t bytes_ = 0;
};

// Reads the first four bytes and compares them with the ones that start an ELF program. A file
// that cannot be opened, is not regular or holds fewer than four bytes gives false, so it falls
// through to the plain-image branch, where Open reports the reason.
bool StartsWithProgram(const std::string& path) {
  uint8_t magic[4] = {};
  PlainImage file;
  std::string ignored;
  return file.Open(path, &ignored) && file.ReadAt(0, magic, 4) && std::memcmp(magic, "\x7F" "ELF", 4) == 0;
}

// Compares byte by byte after tolower, with the unsigned char cast keeping bytes above 127 valid
// for tolower. "README.TXT" and "readme.txt" count as the same; names of different lengths never
// do.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string Serial(uint32_t serial) {
  char text[16];
  // The high 16 bits, a dash, then the low 16 bits, each as four hex digits: 0x1A2B3C4D becomes
  // "1A2B-3C4D". Nine characters and the terminator fit in the buffer.
  std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFF);
  return text;
}

void PrintListing(const FatListing& l) {
  std::printf("Volume label:  %s\n", l.hasLabel ? l.label.c_str() : "(none)");
  if (l.hasSerial) std::printf("Serial number: %s\n", Serial(l.serial).c_str());
  std::printf("File system:   %s, %u clusters of %u bytes\n\n", l.type.c_str(), l.clusters, l.clusterBytes);
  uint64_t files = 0, folders = 0, bytes = 0;
  for (const FatEntry& e : l.entries) {
    std::string stamp = FatTimestamp(e.date, e.time);
    // An empty result from FatTimestamp is shown as "-" so that the column is not blank.
    if (stamp.empty()) stamp = "-";
    const std::string size = e.folder ? "<DIR>" : std::to_string(e.size);
    // The short name too when it is more than the shown name in other letter case: the name that
    // DOS programs see.
    const bool differs = !SameIgnoringCase(e.shortName, e.name);
    // The stamp is padded to 19 columns and the size right-aligned in 10. The three trailing parts
    // are empty strings when the names match, so " (SHORT)" appears only when they differ.
    std::printf("%-19s  %s  %10s  %s%s%s%s\n", stamp.c_str(), FatAttributeLetters(e.attributes).c_str(), size.c_str(),
                e.path.c_str(), differs ? "  (" : "", differs ? e.shortName.c_str() : "", differs ? ")" : "");
    if (e.folder) {
      ++folders;
    } else {
      ++files;
      // Only files add to the byte total; folders are counted but their size is not summed.
      bytes += e.size;
    }
  }
  // The blank line separating entries from totals is left out for an empty volume.
  if (!l.entries.empty()) std::printf("\n");
  // The singular is used only for exactly one: "1 file", but "0 files" and "2 files".
  std::printf("%llu file%s, %llu folder%s, %llu bytes\n", static_cast<unsigned long long>(files), files == 1 ? "" : "s",
              static_cast<unsigned long long>(folders), folders == 1 ? "" : "s", static_cast<unsigned long long>(bytes));
  // Widening to 64 bits before multiplying keeps large volumes from wrapping in 32-bit arithmetic;
  // 2847 free clusters of 512 bytes print 1457664.
  std::printf("%llu bytes free\n", static_cast<unsigned long long>(uint64_t{l.freeClusters} * l.clusterBytes));
}

void PrintJson(const std::string& file, bool selfRestoring, FatReadResult result, const FatListing& l,
               const std::string& problem) {
  JsonWriter j;
  j.String("file", file);
  j.String("kind", selfRestoring ? "self-restoring" : "image");
  // A damaged volume still reports its type; only the absence of a file system, or an empty type,
  // gives null.
  if (result == FatReadResult::kNoFileSystem || l.type.empty()) {
    j.Null("fileSystem");
  } else {
    j.String("fileSystem", l.type);
  }
  if (!problem.empty()) j.String("problem", problem);
  // Label, serial, sizes and entries appear only for a listed volume; other results carry just the
  // file, kind, file system and problem.
  if (result == FatReadResult::kListed) {
    if (l.hasLabel) {
      j.String("label", l.label);
    } else {
      j.Null("label");
    }
    if (l.hasSerial) {
      j.String("serial", Serial(l.serial));
    } else {
      j.Null("serial");
    }
    j.Number("clusterBytes", l.clusterBytes);
    j.Number("clusters", l.clusters);
    j.Number("freeBytes", uint64_t{l.freeClusters} * l.clusterBytes);
    j.BeginArray("entries");
    for (const FatEntry& e : l.entries) {
      j.BeginObject(nullptr);
      j.String("path", e.path);
      j.String("name", e.name);
      j.String("shortName", e.shortName);
      j.Bool("folder", e.folder);
      j.Number("size", e.size);
      j.String("attributes", FatAttributeLetters(e.attributes));
      const std::string stamp = FatTimestamp(e.date, e.time);
      if (stamp.empty()) {
        j.Null("modified");
      } else {
        // The character after the first ten is replaced by T, which yields an ISO 8601 style
        // date-time when the stamp is a date, one separator and a time.
        j.String("modified", stamp.substr(0, 10) + "T" + stamp.substr(11));
      }
      j.EndObject();
    }
    j.EndArray();
  }
  std::fputs(j.Finish().c_str(), stdout);
}

}  // namespace

int RunList(const ListOptions& o) {
  std::string error;
  DecodedImage decoded;
  PlainImage plain;
  ImageReader read;
  uint64_t bytes = 0;
  bool selfRestoring = false;
  keld::PayloadInfo probe;
  // A file whose payload information can be read is decoded. Otherwise the ReadPayloadInfo reason
  // stays in error for the program branch below.
  if (keld::ReadPayloadInfo(o.file, &probe, &error)) {
    selfRestoring = true;
    // Passes nullptr without --password, so a --password with empty text still passes a string.
    if (!decoded.Decode(o.file, o.hasPassword ? o.password.c_str() : nullptr, &error)) return Fail(o, o.file + ": " + error);
    // Both lambdas capture locals of this function by reference, and these live until after
    // ReadFatVolume returns.
    read = [&](uint64_t offset, uint8_t* buffer, size_t length) { return decoded.ReadAt(offset, buffer, length); };
    bytes = decoded.bytes();
  } else if (StartsWithProgram(o.file)) {
    // A program without a sound payload is a damaged self-restoring file, not an image.
    return Fail(o, o.file + ": " + error);
  } else {
    // Checked before opening, so the password refusal comes even for a file that cannot be opened.
    if (o.hasPassword) return Fail(o, o.file + " is a plain image, which has no password; leave out --password");
    if (!plain.Open(o.file, &error)) return Fail(o, error);
    read = [&](uint64_t offset, uint8_t* buffer, size_t length) { return plain.ReadAt(offset, buffer, length); };
    bytes = plain.bytes();
  }

  FatListing listing;
  const FatReadResult result = ReadFatVolume(read, bytes, &listing, &error);
  std::string problem;
  if (result == FatReadResult::kNoFileSystem) problem = "the image holds no FAT file system: " + error;
  if (result == FatReadResult::kDamaged) problem = "the image's " + listing.type + " file system is damaged: " + error;
  // Problems go to standard error in both modes; with --json they also go into the object.
  if (!problem.empty()) std::fprintf(stderr, "keldpack: %s: %s\n", o.file.c_str(), problem.c_str());
  if (o.json) {
    PrintJson(o.file, selfRestoring, result, listing, problem);
  } else if (result == FatReadResult::kListed) {
    PrintListing(listing);
  }
  // Any result other than kListed, including a damaged volume whose JSON was printed, exits with
  // 1.
  return result == FatReadResult::kListed ? 0 : 1;
}

}  // namespace keldpack
