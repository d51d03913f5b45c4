// The pack command. Everything that can be refused (inputs, geometry, stub, output place) is
// checked before the output is touched; the output then appears whole or not at all.
#include "tools/pack_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "payload/image_geometry.h"
#include "payload/password_protection.h"
#include "payload/payload_writer.h"
#include "payload/stub_patch.h"
#include "platform/media/media.h"
#include "platform/os/file_io.h"
#include "platform/os/standard_streams.h"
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
// How much of a pipe on standard input is read at a time on its way into the temporary file.
constexpr size_t kPipeReadBytes = 1u << 16;

int Fail(const std::string& message) {
  std::fprintf(stderr, "keldpack: %s\n", message.c_str());
  return 1;
}

// The image stays open for streaming; its size comes from seeking, which works for block devices too.
struct ImageFile {
  platform::File file;
  uint64_t bytes = 0;
};

// What the steps of a pack hand on to each other.
struct Packing {
  std::string output;           // the output's name, symbolic links followed
  std::FILE* report = stdout;   // where the lines about the pack go
  uint64_t padBytes = 0;        // the diskette size of --pad-to; 0 without it
  ImageFile image;
  uint64_t dataBytes = 0;       // what the image itself holds, before any fill
  std::vector<BadSector> badSectors;
  keld::ImageGeometry geometry;
  keld::PayloadContents contents;
  TargetSystem system = TargetSystem::kLinux;  // the system the program in front is for
  std::string stubPath;
  std::vector<uint8_t> stub;
  uint64_t stubBytes = 0;
  keld::PayloadSummary summary;
};

bool IsStandardInput(const std::string& name) { return IsStandardStream(name) || name == "/dev/stdin"; }

bool RewindTemporaryImage(ImageFile* image, std::string* error) {
  if (image->file.Rewind()) return true;
  *error = std::string("cannot read back the temporary image: ") + std::strerror(errno);
  return false;
}

// The image on standard input ("-", /dev/stdin). A pipe is read into a temporary file first: the
// geometry needs the image's size before the packing starts.
bool ReadStandardInput(ImageFile* image, std::string* error) {
  platform::File input;
  const platform::FileStatus status = input.OpenStandardInput() ? input.Status() : platform::FileStatus{};
  if (!status.Exists()) {
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  if (status.kind == platform::FileKind::kRegular) {
    image->file = std::move(input);
    image->bytes = status.bytes;
    if (image->file.Rewind()) return true;
    *error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  if (platform::StandardInputIsTerminal()) {
    *error = "standard input is a terminal; give the image in a pipe or a redirection";
    return false;
  }
  if (!image->file.OpenScratch(error)) return false;
  std::vector<uint8_t> buffer(kPipeReadBytes);
  for (;;) {
    const int64_t n = input.ReadSome(buffer.data(), buffer.size());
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
    if (!image->file.WriteWhole(buffer.data(), static_cast<size_t>(n))) {
      *error = std::string("cannot keep standard input in a temporary file: ") + std::strerror(errno);
      return false;
    }
  }
  return RewindTemporaryImage(image, error);
}

// The diskette in a drive, read track by track into a temporary file that the packing then
// streams like an image file; the drive is held only while it is read.
bool ReadDrive(const PackOptions& o, std::FILE* report, ImageFile* image, std::vector<BadSector>* bad,
               std::string* error) {
  std::unique_ptr<platform::Medium> medium = OpenDriveForReading(o.image, error);
  if (medium == nullptr) return false;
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
  if (!image->file.OpenScratch(error)) return false;
  // A diskette takes a minute or so: a terminal is told how far the reading has come.
  ProgressBar progress("reading", platform::StandardErrorIsTerminal());
  uint64_t done = 0;
  const TrackSink sink = [&](const uint8_t* data, size_t size) {
    done += size;
    progress.Update(done, g.bytes);
    return image->file.WriteWhole(data, size);
  };
  if (!ReadMediumImage(*medium, g, o.allowBadSectors, sink, bad, error)) {
    progress.Finish();
    *error = o.image + ": " + *error;
    return false;
  }
  progress.Finish();
  medium->Unclaim();
  image->bytes = g.bytes;
  return RewindTemporaryImage(image, error);
}

// An image file, or the diskette in a drive (a device or a drive word). A block device must be a
// removable one: a fixed disk is never read as a diskette.
bool OpenImage(const PackOptions& o, std::FILE* report, ImageFile* image, std::vector<BadSector>* bad,
               std::string* error) {
  if (IsStandardInput(o.image)) return ReadStandardInput(image, error);
  if (IsDriveWord(o.image) || platform::StatusOf(o.image).kind == platform::FileKind::kBlockDevice) {
    return ReadDrive(o, report, image, bad, error);
  }
  // The open does not wait on a FIFO with no writer: it is refused below by its kind.
  if (!image->file.OpenForReading(o.image)) {
    *error = "cannot open the image " + o.image + ": " + std::strerror(errno);
    return false;
  }
  if (image->file.Status().kind != platform::FileKind::kRegular) {
    *error = "the image " + o.image + " is neither a file nor a diskette drive";
    return false;
  }
  if (!image->file.SizeBySeeking(&image->bytes)) {
    *error = "cannot tell the size of the image " + o.image;
    return false;
  }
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
    if (platform::StandardOutputIsTerminal()) {
      *error = "standard output is a terminal; redirect it to a file or a pipe";
      return false;
    }
    *resolved = output;
    return true;
  }
  platform::FileStatus status = platform::LinkStatusOf(output);
  const bool exists = status.Exists();
  if (exists && !force) {
    *error = output + " exists; give --force to replace it";
    return false;
  }
  if (!exists) {
    if (status.kind != platform::FileKind::kAbsent) {
      *error = "cannot use the output " + output + ": " + std::strerror(errno);
      return false;
    }
    *resolved = output;
    return true;
  }
  if (status.kind == platform::FileKind::kSymbolicLink) {
    *resolved = platform::ResolvedPath(output);
    if (resolved->empty()) {
      *error = "the output " + output + " is a link that leads nowhere";
      return false;
    }
    status = platform::StatusOf(*resolved);
    if (!status.Exists()) {
      *error = "cannot use the output " + output + ": " + std::strerror(errno);
      return false;
    }
  } else {
    *resolved = output;
  }
  if (status.kind != platform::FileKind::kRegular) {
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

// The diskette size that --pad-to names, in bytes; 0 without the option.
bool PadSize(const PackOptions& options, uint64_t* padBytes, std::string* error) {
  *padBytes = 0;
  if (options.padToKilobytes == 0) return true;
  *padBytes = keld::DisketteBytesOfKilobytes(options.padToKilobytes);
  if (*padBytes != 0) return true;
  *error = "--pad-to " + std::to_string(options.padToKilobytes) + " is no diskette size; the sizes are " +
           keld::DisketteSizeList() + " (give them in KB: 160 to 2880)";
  return false;
}

// A shorter image is filled up to the diskette's size with the format fill byte, as a freshly
// formatted diskette's unused sectors are.
bool PadImage(const PackOptions& options, Packing* p, std::string* error) {
  p->dataBytes = p->image.bytes;
  if (p->padBytes == 0) return true;
  if (p->dataBytes > p->padBytes) {
    *error = options.image + ": the image holds " + std::to_string(p->dataBytes) + " bytes, more than the " +
             std::to_string(p->padBytes) + " of --pad-to " + std::to_string(options.padToKilobytes);
    return false;
  }
  p->image.bytes = p->padBytes;
  return true;
}

// The geometry from the image's size and boot sector; a boot sector beyond a short image's end is
// the fill that padding gives it.
bool DetectGeometry(const PackOptions& options, Packing* p, std::string* error) {
  std::vector<uint8_t> bootSector(keld::kBootSectorBytes, kFormatFillByte);
  const int64_t bootRead = p->image.file.ReadAt(bootSector.data(), bootSector.size(), 0);
  if (bootRead < 0) {
    *error = "cannot read the image " + options.image + ": " + std::strerror(errno);
    return false;
  }
  const size_t bootBytes = p->padBytes != 0 ? static_cast<size_t>(std::min<uint64_t>(bootSector.size(), p->image.bytes))
                                            : static_cast<size_t>(bootRead);
  if (!keld::DetectImageGeometry(bootSector.data(), bootBytes, p->image.bytes, &p->geometry, error)) {
    *error = options.image + ": " + *error;
    return false;
  }
  p->contents.geometry = p->geometry.geometry;
  return true;
}

// The three texts, converted; the sectors filled in for unreadable ones are added to the technical text.
bool GatherTexts(const PackOptions& options, Packing* p, std::string* error) {
  keld::PayloadTexts& texts = p->contents.texts;
  const struct {
    const std::string& path;
    const char* what;
    std::string* text;
  } files[] = {{options.label, "label", &texts.label},
               {options.message, "message to user", &texts.messageToUser},
               {options.technical, "technical data", &texts.technicalData}};
  for (const auto& t : files) {
    if (!t.path.empty() && !ReadText(t.path, t.what, t.text, error)) return false;
  }
  if (!p->badSectors.empty()) {
    std::string& technical = texts.technicalData;
    if (!technical.empty() && technical.back() != '\n') technical += "\r\n";
    technical += BadSectorNote(p->badSectors) + "\r\n";
    std::fprintf(stderr, "keldpack: warning: %zu unreadable sectors filled with F6h; the technical text lists them\n",
                 p->badSectors.size());
  }
  return true;
}

// The keld program that goes in front, its payload offset patched in.
bool LoadStub(const PackOptions& options, Packing* p, std::string* error) {
  p->system = options.system.empty() ? SystemForOutput(options.output) : ParseSystem(options.system);
  if (p->system == TargetSystem::kUnknown) {
    *error = "--system takes linux or windows, not '" + options.system + "'";
    return false;
  }
  p->stubPath = options.stub;
  if (p->stubPath.empty()) {
    p->stubPath = DefaultStubPath(error, p->system);
    if (p->stubPath.empty()) return false;
  }
  if (!ReadSmallFile(p->stubPath, kMaximumStubBytes, &p->stub, error)) {
    *error = "the keld program: " + *error;
    return false;
  }
  if (p->stub.size() > std::numeric_limits<uint32_t>::max()) {
    *error = "the keld program is too large";
    return false;
  }
  // A file named for one system must not start a program of the other. What is no program at all
  // is refused below for want of the payload anchor.
  if (const TargetSystem stubSystem = SystemOfProgram(p->stub.data(), p->stub.size());
      stubSystem != TargetSystem::kUnknown && stubSystem != p->system) {
    *error = p->stubPath + " is a program for " + SystemName(stubSystem) + ", and the file is packed for " +
             SystemName(p->system) + " (--system says which)";
    return false;
  }
  // Every copy of the file carries the program: a sanitizer or debug build found beside a release
  // keldpack is a mix-up of build folders, not a choice.
  const std::string stubKind = StubBuildKind(p->stub);
  if (!stubKind.empty() && stubKind != "release") {
    if (options.stub.empty() && std::string(KELD_BUILD_KIND) == "release") {
      *error = "the keld beside keldpack (" + p->stubPath + ") is a " + stubKind +
               " build; build the release (bash scripts/build.sh), or name a program with --stub";
      return false;
    }
    std::fprintf(stderr, "keldpack: note: %s is a %s build of keld (%zu bytes); a release build is much smaller\n",
                 p->stubPath.c_str(), stubKind.c_str(), p->stub.size());
  }
  if (!keld::PatchPayloadOffset(&p->stub, static_cast<uint32_t>(p->stub.size()), error)) {
    *error = p->stubPath + ": " + *error;
    return false;
  }
  return true;
}

// The table reads the program as it now stands, offset patched, so it is derived only here.
bool ProtectImage(const PackOptions& options, Packing* p, std::string* error) {
  if (!options.protect) return true;
  keld::PasswordProtection protection;
  if (!keld::ProtectWithPassword(options.password, p->stub, keld::FirstPayloadByte(p->contents.geometry),
                                 &protection, error)) {
    return false;
  }
  p->contents.texts.passwordMarker = protection.marker;
  p->contents.storedImageByte = protection.storedByte;
  return true;
}

bool RefuseOutputAmongInputs(const PackOptions& options, const Packing& p, std::string* error) {
  if (IsStandardStream(p.output)) return true;
  const struct {
    const std::string& path;
    const char* what;
  } inputs[] = {{options.image, "image"},           {p.stubPath, "keld program"},
                {options.label, "label text"},      {options.message, "message text"},
                {options.technical, "technical data text"}};
  for (const auto& in : inputs) {
    if (!in.path.empty() && !IsStandardInput(in.path) && SameFile(p.output, in.path)) {
      *error = "the output " + options.output + " is the " + in.what + " itself; choose another output";
      return false;
    }
  }
  return true;
}

// The program, then the payload compressed from the image (and its fill), into the output, which
// takes its place only when whole.
bool WritePackedFile(const PackOptions& options, Packing* p, std::string* error) {
  OutputFile out;
  if (!out.Open(p->output, error) || !out.Append(p->stub.data(), p->stub.size(), error)) return false;
  p->stubBytes = p->stub.size();
  p->stub = {};

  std::string ioError;
  uint64_t supplied = 0;
  ImageFile& image = p->image;
  const uint64_t dataBytes = p->dataBytes;
  const keld::ImageSource source = [&](uint8_t* buffer, size_t capacity) -> long {
    if (supplied >= dataBytes) {
      const size_t fill = static_cast<size_t>(std::min<uint64_t>(capacity, image.bytes - supplied));
      std::memset(buffer, kFormatFillByte, fill);
      supplied += fill;
      return static_cast<long>(fill);
    }
    const int64_t n = image.file.ReadSome(buffer, capacity);
    if (n < 0) ioError = "cannot read the image " + options.image + ": " + std::strerror(errno);
    if (n > 0) supplied += static_cast<uint64_t>(n);
    return static_cast<long>(n);
  };
  // Reading a drive has its own bar; this one covers the compression, which at the highest levels
  // and on large media takes a while.
  ProgressBar progress("packing", platform::StandardErrorIsTerminal());
  p->contents.progress = [&progress](uint64_t done, uint64_t total) { progress.Update(done, total); };
  keld::PayloadSink sink;
  sink.append = [&](const uint8_t* data, size_t size) { return out.Append(data, size, &ioError); };
  sink.overwrite = [&](uint64_t position, const uint8_t* data, size_t size) {
    return out.Overwrite(p->stubBytes + position, data, size, &ioError);
  };
  const bool packed = keld::WritePayload(p->contents, source, sink, &p->summary, error);
  progress.Finish();
  if (!packed) {
    *error = ioError.empty() ? options.image + ": " + *error : ioError;
    return false;
  }
  return out.Commit(0755, error);
}

void ReportPacked(const PackOptions& options, const Packing& p) {
  const keld::Geometry& g = p.contents.geometry;
  std::FILE* report = p.report;
  if (p.padBytes > p.dataBytes) {
    std::fprintf(report, "%s: %llu bytes, filled up with F6h to %llu\n", options.image.c_str(),
                 static_cast<unsigned long long>(p.dataBytes), static_cast<unsigned long long>(p.padBytes));
  }
  std::fprintf(report, "%s: %llu-byte image, %u cylinders, %u heads, %u sectors per track (%s)\n",
               IsStandardStream(options.output) ? "standard output" : options.output.c_str(),
               static_cast<unsigned long long>(p.summary.imageBytes), g.cylinders, g.heads, g.sectorsPerTrack,
               p.geometry.source.c_str());
  std::fprintf(report, "compressed to %u bytes, CRC-32 %s, payload at offset %llu\n", p.summary.compressedBytes,
               Hex32(p.summary.imageChecksum).c_str(), static_cast<unsigned long long>(p.stubBytes));
  std::fprintf(report, "program %llu bytes, payload %llu bytes\n", static_cast<unsigned long long>(p.stubBytes),
               static_cast<unsigned long long>(p.summary.payloadBytes));
  std::fprintf(report, "runs on %s\n", SystemDescription(p.system));
  if (options.protect) {
    std::fprintf(report, "password protected: a byte substitution that keeps casual readers out, not encryption\n");
  }
}

}  // namespace

int RunPack(const PackOptions& options) {
  std::string error;
  if (options.protect) {
    error = keld::CheckPasswordText(options.password);
    if (!error.empty()) return Fail(error);
  }
  Packing p;
  p.contents.level = options.level;
  // The output is looked at first: a refusal must not wait for a diskette to be read.
  if (!ResolveOutput(options.output, options.force, &p.output, &error)) return Fail(error);
  // The file itself goes to standard output: the reports go beside it, on standard error.
  p.report = IsStandardStream(p.output) ? stderr : stdout;
  if (!PadSize(options, &p.padBytes, &error) ||
      !OpenImage(options, p.report, &p.image, &p.badSectors, &error) ||
      !PadImage(options, &p, &error) ||
      !DetectGeometry(options, &p, &error) ||
      !GatherTexts(options, &p, &error) ||
      !LoadStub(options, &p, &error) ||
      !ProtectImage(options, &p, &error) ||
      !RefuseOutputAmongInputs(options, p, &error) ||
      !WritePackedFile(options, &p, &error)) {
    return Fail(error);
  }
  ReportPacked(options, p);
  return 0;
}

}  // namespace keldpack
