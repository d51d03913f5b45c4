// The pack command. Everything that can be refused (inputs, geometry, stub, output place) is
// checked before the output is touched; the output then appears whole or not at all.
#include "tools/pack_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "payload/image_geometry.h"
#include "payload/password_protection.h"
#include "payload/payload_writer.h"
#include "payload/stub_patch.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"
#include "platform/os/whole_io.h"
#include "tools/input_files.h"
#include "tools/medium_image.h"
#include "tools/output_file.h"
#include "tools/progress_bar.h"
#include "tools/stub_location.h"
#include "tools/target_system.h"
#include "tools/text_conversion.h"

namespace keldpack {

namespace {

// A keld program is a few megabytes even with sanitizers; anything far larger is the wrong file.
constexpr uint64_t kMaximumStubBytes = 256u << 20;

int Fail(const std::string& message) {
  std::fprintf(stderr, "keldpack: %s\n", message.c_str());
  return 1;
}

// The image stays open for streaming; its size comes from seeking, which works for block devices too.
struct ImageFile {
  int fd = -1;
  uint64_t bytes = 0;
  ~ImageFile() {
    if (fd >= 0) close(fd);
  }
};

bool IsStandardInput(const std::string& name) { return IsStandardStream(name) || name == "/dev/stdin"; }

std::string MediumFailure(const std::string& name) {
  switch (platform::GetLastError()) {
    case platform::kErrorNotReady: return "no diskette (no medium) in " + name;
    case platform::kErrorUnrecognizedMedia: return "the diskette in " + name + " is unformatted or of an unknown format";
    default: break;
  }
  const int err = platform::GetLastErrno();
  return "cannot read " + name + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
}

// An unlinked temporary file: it goes away with the process, whatever ends it.
bool MakeTemporaryFile(ImageFile* image, std::string* error) {
  const char* folder = std::getenv("TMPDIR");
  std::string temporary = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/keldpack.XXXXXX";
  image->fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (image->fd < 0) {
    *error = "cannot create a temporary file in " + temporary.substr(0, temporary.rfind('/')) + ": " + std::strerror(errno);
    return false;
  }
  unlink(temporary.c_str());
  return true;
}

// The image on standard input ("-", /dev/stdin). A pipe is read into a temporary file first: the
// geometry needs the image's size before the packing starts.
bool ReadStandardInput(ImageFile* image, std::string* error) {
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) {
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    image->fd = dup(STDIN_FILENO);
    image->bytes = static_cast<uint64_t>(st.st_size);
    if (image->fd >= 0 && lseek(image->fd, 0, SEEK_SET) == 0) return true;
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  if (isatty(STDIN_FILENO)) {
    *error = "standard input is a terminal; give the image in a pipe or a redirection";
    return false;
  }
  if (!MakeTemporaryFile(image, error)) return false;
  std::vector<uint8_t> buffer(1u << 16);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    image->bytes += static_cast<uint64_t>(n);
    if (image->bytes > keld::kMaximumImageBytes) {
      *error = "the image on standard input holds more than " + std::to_string(keld::kMaximumImageBytes) +
               " bytes, more than can be restored";
      return false;
    }
    if (!platform::WriteWhole(image->fd, buffer.data(), static_cast<size_t>(n))) {
      *error = std::string("cannot keep standard input in a temporary file: ") + std::strerror(errno);
      return false;
    }
  }
  if (lseek(image->fd, 0, SEEK_SET) != 0) {
    *error = std::string("cannot read back the temporary image: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The diskette in a drive, read track by track into a temporary file that the packing then
// streams like an image file; the drive is held only while it is read.
bool ReadDrive(const PackOptions& o, std::FILE* report, ImageFile* image, std::vector<BadSector>* bad,
               std::string* error) {
  std::unique_ptr<platform::Medium> medium;
  if (IsDriveWord(o.image)) {
    medium = platform::OpenMedium(static_cast<char>(std::toupper(static_cast<unsigned char>(o.image[0]))),
                                  platform::MediumAccess::kReadOnly);
    if (medium == nullptr) {
      *error = "drive " + o.image + " is no removable drive (see KELD_DRIVES); name an image file as ./" + o.image;
      return false;
    }
  } else {
    medium = platform::OpenRemovableDevice(o.image, error, platform::MediumAccess::kReadOnly);
    if (medium == nullptr) return false;
  }
  if (!medium->Claim()) {
    *error = o.image + " is in use (a mounted file system?); unmount it first";
    return false;
  }
  platform::MediumGeometry g;
  if (!medium->Sense(&g)) {
    *error = MediumFailure(o.image);
    return false;
  }
  if (g.bytes == 0 || g.bytes > keld::kMaximumImageBytes) {
    *error = o.image + " holds " + std::to_string(g.bytes) + " bytes; at most " +
             std::to_string(keld::kMaximumImageBytes) + " can be restored";
    return false;
  }
  std::fprintf(report, "reading %s: %u cylinders, %u heads, %u sectors per track, %llu bytes\n", o.image.c_str(),
               g.cylinders, g.heads, g.sectorsPerTrack, static_cast<unsigned long long>(g.bytes));
  if (!MakeTemporaryFile(image, error)) return false;
  // A diskette takes a minute or so: a terminal is told how far the reading has come.
  ProgressBar progress("reading", StandardErrorIsTerminal());
  uint64_t done = 0;
  const TrackSink sink = [&](const uint8_t* data, size_t size) {
    done += size;
    progress.Update(done, g.bytes);
    return platform::WriteWhole(image->fd, data, size);
  };
  if (!ReadMediumImage(*medium, g, o.allowBadSectors, sink, bad, error)) {
    progress.Finish();
    *error = o.image + ": " + *error;
    return false;
  }
  progress.Finish();
  medium->Unclaim();
  image->bytes = g.bytes;
  if (lseek(image->fd, 0, SEEK_SET) != 0) {
    *error = std::string("cannot read back the temporary image: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// An image file, or the diskette in a drive (a device or a drive word). A block device must be a
// removable one: a fixed disk is never read as a diskette.
bool OpenImage(const PackOptions& o, std::FILE* report, ImageFile* image, std::vector<BadSector>* bad,
               std::string* error) {
  struct stat st;
  if (IsStandardInput(o.image)) return ReadStandardInput(image, error);
  if (IsDriveWord(o.image)) return ReadDrive(o, report, image, bad, error);
  if (stat(o.image.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return ReadDrive(o, report, image, bad, error);
  // O_NONBLOCK: a FIFO with no writer is refused below instead of holding the open for ever.
  image->fd = open(o.image.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (image->fd < 0) {
    *error = "cannot open the image " + o.image + ": " + std::strerror(errno);
    return false;
  }
  if (fstat(image->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "the image " + o.image + " is neither a file nor a diskette drive";
    return false;
  }
  const off_t end = lseek(image->fd, 0, SEEK_END);
  if (end < 0 || lseek(image->fd, 0, SEEK_SET) != 0) {
    *error = "cannot tell the size of the image " + o.image;
    return false;
  }
  image->bytes = static_cast<uint64_t>(end);
  return true;
}

// A text file converted for the payload, with a warning for each character it could not carry.
bool ReadText(const std::string& path, const char* what, std::string* text, std::string* error) {
  std::string raw;
  if (!ReadTextFile(path, what, &raw, error)) return false;
  bool wasUtf8 = true;
  std::vector<UnmappedCharacter> unmapped;
  *text = TextForPayload(raw, &wasUtf8, &unmapped);
  if (!wasUtf8) {
    std::fprintf(stderr, "keldpack: warning: %s is not UTF-8; its bytes are taken as code page 437\n", path.c_str());
  }
  for (const UnmappedCharacter& u : unmapped) {
    std::fprintf(stderr, "keldpack: warning: %s line %zu: '%s' (U+%04X) has no equivalent in code page 437; written as '?'\n",
                 path.c_str(), u.line, u.character.c_str(), u.codePoint);
  }
  return true;
}

// The output path with symbolic links followed, so that the link's target is what gets replaced.
bool ResolveOutput(const std::string& output, bool force, std::string* resolved, std::string* error) {
  if (IsStandardStream(output)) {
    if (isatty(STDOUT_FILENO)) {
      *error = "standard output is a terminal; redirect it to a file or a pipe";
      return false;
    }
    *resolved = output;
    return true;
  }
  struct stat st;
  const bool exists = lstat(output.c_str(), &st) == 0;
  if (exists && !force) {
    *error = output + " exists; give --force to replace it";
    return false;
  }
  if (!exists) {
    if (errno != ENOENT) {
      *error = "cannot use the output " + output + ": " + std::strerror(errno);
      return false;
    }
    *resolved = output;
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    char* real = realpath(output.c_str(), nullptr);
    if (!real) {
      *error = "the output " + output + " is a link that leads nowhere";
      return false;
    }
    *resolved = real;
    std::free(real);
    if (stat(resolved->c_str(), &st) != 0) {
      *error = "cannot use the output " + output + ": " + std::strerror(errno);
      return false;
    }
  } else {
    *resolved = output;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "the output " + output + " exists and is not a regular file; it is left alone";
    return false;
  }
  return true;
}

std::string Hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

}  // namespace

int RunPack(const PackOptions& options) {
  std::string error;
  if (options.protect) {
    error = keld::CheckPasswordText(options.password);
    if (!error.empty()) return Fail(error);
  }

  // The output is looked at first: a refusal must not wait for a diskette to be read.
  std::string output;
  if (!ResolveOutput(options.output, options.force, &output, &error)) return Fail(error);

  // The file itself goes to standard output: the reports go beside it, on standard error.
  std::FILE* report = IsStandardStream(output) ? stderr : stdout;
  uint64_t padBytes = 0;
  if (options.padToKilobytes != 0) {
    padBytes = keld::DisketteBytesOfKilobytes(options.padToKilobytes);
    if (padBytes == 0) {
      return Fail("--pad-to " + std::to_string(options.padToKilobytes) + " is no diskette size; the sizes are " +
                  keld::DisketteSizeList() + " (give them in KB: 160 to 2880)");
    }
  }

  ImageFile image;
  std::vector<BadSector> badSectors;
  if (!OpenImage(options, report, &image, &badSectors, &error)) return Fail(error);
  // A shorter image is filled up to the diskette's size with the format fill byte, as a freshly
  // formatted diskette's unused sectors are.
  const uint64_t dataBytes = image.bytes;
  if (padBytes != 0) {
    if (dataBytes > padBytes) {
      return Fail(options.image + ": the image holds " + std::to_string(dataBytes) + " bytes, more than the " +
                  std::to_string(padBytes) + " of --pad-to " + std::to_string(options.padToKilobytes));
    }
    image.bytes = padBytes;
  }
  std::vector<uint8_t> bootSector(keld::kBootSectorBytes, kFormatFillByte);
  const ssize_t bootRead = pread(image.fd, bootSector.data(), bootSector.size(), 0);
  if (bootRead < 0) return Fail("cannot read the image " + options.image + ": " + std::strerror(errno));
  const size_t bootBytes = static_cast<size_t>(std::min<uint64_t>(bootSector.size(), image.bytes));
  keld::ImageGeometry geometry;
  if (!keld::DetectImageGeometry(bootSector.data(), padBytes != 0 ? bootBytes : static_cast<size_t>(bootRead),
                                 image.bytes, &geometry, &error)) {
    return Fail(options.image + ": " + error);
  }

  keld::PayloadContents contents;
  contents.geometry = geometry.geometry;
  contents.level = options.level;
  const struct {
    const std::string& path;
    const char* what;
    std::string* text;
  } texts[] = {{options.label, "label", &contents.texts.label},
               {options.message, "message to user", &contents.texts.messageToUser},
               {options.technical, "technical data", &contents.texts.technicalData}};
  for (const auto& t : texts) {
    if (!t.path.empty() && !ReadText(t.path, t.what, t.text, &error)) return Fail(error);
  }
  if (!badSectors.empty()) {
    std::string& technical = contents.texts.technicalData;
    if (!technical.empty() && technical.back() != '\n') technical += "\r\n";
    technical += BadSectorNote(badSectors) + "\r\n";
    std::fprintf(stderr, "keldpack: warning: %zu unreadable sectors filled with F6h; the technical text lists them\n",
                 badSectors.size());
  }

  const TargetSystem system =
      options.system.empty() ? SystemForOutput(options.output) : ParseSystem(options.system);
  if (system == TargetSystem::kUnknown) return Fail("--system takes linux or windows, not '" + options.system + "'");
  std::string stubPath = options.stub;
  if (stubPath.empty()) {
    stubPath = DefaultStubPath(&error, system);
    if (stubPath.empty()) return Fail(error);
  }
  std::vector<uint8_t> stub;
  if (!ReadSmallFile(stubPath, kMaximumStubBytes, &stub, &error)) return Fail("the keld program: " + error);
  if (stub.size() > std::numeric_limits<uint32_t>::max()) return Fail("the keld program is too large");
  // A file named for one system must not start a program of the other.
  if (const TargetSystem stubSystem = SystemOfProgram(stub.data(), stub.size()); stubSystem != system) {
    return Fail(stubPath + " is " +
                (stubSystem == TargetSystem::kUnknown ? std::string("no keld program for Linux or Windows")
                                                      : std::string("a program for ") + SystemName(stubSystem)) +
                ", and the file is packed for " + SystemName(system) + " (--system says which)");
  }
  // Every copy of the file carries the program: a sanitizer or debug build found beside a release
  // keldpack is a mix-up of build folders, not a choice.
  const std::string stubKind = StubBuildKind(stub);
  if (!stubKind.empty() && stubKind != "release") {
    if (options.stub.empty() && std::string(KELD_BUILD_KIND) == "release") {
      return Fail("the keld beside keldpack (" + stubPath + ") is a " + stubKind +
                  " build; build the release (bash scripts/build.sh), or name a program with --stub");
    }
    std::fprintf(stderr, "keldpack: note: %s is a %s build of keld (%zu bytes); a release build is much smaller\n",
                 stubPath.c_str(), stubKind.c_str(), stub.size());
  }
  if (!keld::PatchPayloadOffset(&stub, static_cast<uint32_t>(stub.size()), &error)) {
    return Fail(stubPath + ": " + error);
  }
  if (options.protect) {
    // The table reads the program as it now stands, offset patched, so it is derived only here.
    keld::PasswordProtection protection;
    if (!keld::ProtectWithPassword(options.password, stub, keld::FirstPayloadByte(contents.geometry), &protection,
                                   &error)) {
      return Fail(error);
    }
    contents.texts.passwordMarker = protection.marker;
    contents.storedImageByte = protection.storedByte;
  }

  const FileIdentity outputId = IdentityOf(output);
  const struct {
    const std::string& path;
    const char* what;
  } inputs[] = {{options.image, "image"},           {stubPath, "keld program"},
                {options.label, "label text"},      {options.message, "message text"},
                {options.technical, "technical data text"}};
  for (const auto& in : inputs) {
    if (!in.path.empty() && !IsStandardStream(output) && !IsStandardInput(in.path) && SameFile(outputId, IdentityOf(in.path))) {
      return Fail("the output " + options.output + " is the " + in.what + " itself; choose another output");
    }
  }

  OutputFile out;
  if (!out.Open(output, &error)) return Fail(error);
  if (!out.Append(stub.data(), stub.size(), &error)) return Fail(error);
  const uint64_t stubBytes = stub.size();
  stub = {};

  std::string ioError;
  uint64_t supplied = 0;
  const keld::ImageSource source = [&](uint8_t* buffer, size_t capacity) -> long {
    if (supplied >= dataBytes) {
      const size_t fill = static_cast<size_t>(std::min<uint64_t>(capacity, image.bytes - supplied));
      std::memset(buffer, kFormatFillByte, fill);
      supplied += fill;
      return static_cast<long>(fill);
    }
    for (;;) {
      const ssize_t n = read(image.fd, buffer, capacity);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ioError = "cannot read the image " + options.image + ": " + std::strerror(errno);
      if (n > 0) supplied += static_cast<uint64_t>(n);
      return static_cast<long>(n);
    }
  };
  // Reading a drive has its own bar; this one covers the compression, which at the highest levels
  // and on large media takes a while.
  ProgressBar progress("packing", StandardErrorIsTerminal());
  contents.progress = [&progress](uint64_t done, uint64_t total) { progress.Update(done, total); };
  keld::PayloadSink sink;
  sink.append = [&](const uint8_t* data, size_t size) { return out.Append(data, size, &ioError); };
  sink.overwrite = [&](uint64_t position, const uint8_t* data, size_t size) {
    return out.Overwrite(stubBytes + position, data, size, &ioError);
  };
  keld::PayloadSummary summary;
  const bool packed = keld::WritePayload(contents, source, sink, &summary, &error);
  progress.Finish();
  if (!packed) return Fail(ioError.empty() ? options.image + ": " + error : ioError);
  if (!out.Commit(0755, &error)) return Fail(error);

  const keld::Geometry& g = contents.geometry;
  if (padBytes > dataBytes) {
    std::fprintf(report, "%s: %llu bytes, filled up with F6h to %llu\n", options.image.c_str(),
                 static_cast<unsigned long long>(dataBytes), static_cast<unsigned long long>(padBytes));
  }
  std::fprintf(report, "%s: %llu-byte image, %u cylinders, %u heads, %u sectors per track (%s)\n",
              IsStandardStream(options.output) ? "standard output" : options.output.c_str(),
              static_cast<unsigned long long>(summary.imageBytes), g.cylinders, g.heads, g.sectorsPerTrack,
              geometry.source.c_str());
  std::fprintf(report, "compressed to %u bytes, CRC-32 %s, payload at offset %llu\n", summary.compressedBytes,
              Hex32(summary.imageChecksum).c_str(), static_cast<unsigned long long>(stubBytes));
  std::fprintf(report, "program %llu bytes, payload %llu bytes\n", static_cast<unsigned long long>(stubBytes),
              static_cast<unsigned long long>(summary.payloadBytes));
  std::fprintf(report, "runs on %s\n", SystemDescription(system));
  if (options.protect) {
    std::fprintf(report, "password protected: a byte substitution that keeps casual readers out, not encryption\n");
  }
  return 0;
}

}  // namespace keldpack
