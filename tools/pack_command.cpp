// The pack command. Everything that can be refused (inputs, geometry, stub, output place) is
// checked before the output is touched; the output then appears whole or not at all.
#include "tools/pack_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "tools/input_files.h"
#include "tools/replacing_file.h"
#include "tools/stub_location.h"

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

bool OpenImage(const std::string& path, ImageFile* image, std::string* error) {
  image->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (image->fd < 0) {
    *error = "cannot open the image " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(image->fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    *error = "the image " + path + " is neither a file nor a block device";
    return false;
  }
  const off_t end = lseek(image->fd, 0, SEEK_END);
  if (end < 0 || lseek(image->fd, 0, SEEK_SET) != 0) {
    *error = "cannot tell the size of the image " + path;
    return false;
  }
  image->bytes = static_cast<uint64_t>(end);
  return true;
}

// The output path with symbolic links followed, so that the link's target is what gets replaced.
bool ResolveOutput(const std::string& output, std::string* resolved, std::string* error) {
  struct stat st;
  if (lstat(output.c_str(), &st) != 0) {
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

  ImageFile image;
  if (!OpenImage(options.image, &image, &error)) return Fail(error);
  std::vector<uint8_t> bootSector(keld::kBootSectorBytes);
  const ssize_t bootRead = pread(image.fd, bootSector.data(), bootSector.size(), 0);
  if (bootRead < 0) return Fail("cannot read the image " + options.image + ": " + std::strerror(errno));
  keld::ImageGeometry geometry;
  if (!keld::DetectImageGeometry(bootSector.data(), static_cast<size_t>(bootRead), image.bytes, &geometry, &error)) {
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
    if (!t.path.empty() && !ReadTextFile(t.path, t.what, t.text, &error)) return Fail(error);
  }

  std::string stubPath = options.stub;
  if (stubPath.empty()) {
    stubPath = DefaultStubPath(&error);
    if (stubPath.empty()) return Fail(error);
  }
  std::vector<uint8_t> stub;
  if (!ReadSmallFile(stubPath, kMaximumStubBytes, &stub, &error)) return Fail("the keld program: " + error);
  if (stub.size() > std::numeric_limits<uint32_t>::max()) return Fail("the keld program is too large");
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

  std::string output;
  if (!ResolveOutput(options.output, &output, &error)) return Fail(error);
  const FileIdentity outputId = IdentityOf(output);
  const struct {
    const std::string& path;
    const char* what;
  } inputs[] = {{options.image, "image"},           {stubPath, "keld program"},
                {options.label, "label text"},      {options.message, "message text"},
                {options.technical, "technical data text"}};
  for (const auto& in : inputs) {
    if (!in.path.empty() && SameFile(outputId, IdentityOf(in.path))) {
      return Fail("the output " + options.output + " is the " + in.what + " itself; choose another output");
    }
  }

  ReplacingFile out;
  if (!out.Open(output, &error)) return Fail(error);
  if (!out.Append(stub.data(), stub.size(), &error)) return Fail(error);
  const uint64_t stubBytes = stub.size();
  stub = {};

  std::string ioError;
  const keld::ImageSource source = [&](uint8_t* buffer, size_t capacity) -> long {
    for (;;) {
      const ssize_t n = read(image.fd, buffer, capacity);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ioError = "cannot read the image " + options.image + ": " + std::strerror(errno);
      return static_cast<long>(n);
    }
  };
  keld::PayloadSink sink;
  sink.append = [&](const uint8_t* data, size_t size) { return out.Append(data, size, &ioError); };
  sink.overwrite = [&](uint64_t position, const uint8_t* data, size_t size) {
    return out.Overwrite(stubBytes + position, data, size, &ioError);
  };
  keld::PayloadSummary summary;
  if (!keld::WritePayload(contents, source, sink, &summary, &error)) {
    return Fail(ioError.empty() ? options.image + ": " + error : ioError);
  }
  if (!out.Commit(0755, &error)) return Fail(error);

  const keld::Geometry& g = contents.geometry;
  std::printf("%s: %llu-byte image, %u cylinders, %u heads, %u sectors per track (%s)\n", options.output.c_str(),
              static_cast<unsigned long long>(summary.imageBytes), g.cylinders, g.heads, g.sectorsPerTrack,
              geometry.source.c_str());
  std::printf("compressed to %u bytes, CRC-32 %s, payload at offset %llu\n", summary.compressedBytes,
              Hex32(summary.imageChecksum).c_str(), static_cast<unsigned long long>(stubBytes));
  std::printf("program %llu bytes, payload %llu bytes\n", static_cast<unsigned long long>(stubBytes),
              static_cast<unsigned long long>(summary.payloadBytes));
  if (options.protect) {
    std::printf("password protected: a byte substitution that keeps casual readers out, not encryption\n");
  }
  return 0;
}

}  // namespace keldpack
