// The extract command: the image through the restorer's own reader and decoder, written under a
// temporary name and put in place only once its CRC-32 has matched.
#include "tools/extract_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/file_io.h"
#include "records/payload_reader.h"
#include "tools/input_files.h"
#include "tools/target_system.h"
#include "tools/output_file.h"
#include "tools/replacing_file.h"
#include "tools/text_conversion.h"

namespace keldpack {

namespace {

const char* const kTextFiles[] = {"label.txt", "message.txt", "technical.txt"};

int Fail(const std::string& message) {
  std::fprintf(stderr, "keldpack: %s\n", message.c_str());
  return 1;
}

bool Stage(ReplacingFile* out, const std::string& path, const std::string& text, std::string* error) {
  return out->Open(path, error) && out->Append(reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

}  // namespace

int RunExtract(const ExtractOptions& o) {
  // Every refusal comes before anything is written.
  std::vector<std::string> outputs = {o.output};
  bool makeFolder = false;  // made only once the image is whole, so a failure leaves no folder behind
  if (!o.textsDir.empty()) {
    const platform::FileStatus folder = platform::StatusOf(o.textsDir);
    if (!folder.Exists()) {
      if (folder.kind != platform::FileKind::kAbsent) {
        return Fail("cannot use " + o.textsDir + ": " + std::strerror(errno));
      }
      makeFolder = true;
    } else if (folder.kind != platform::FileKind::kDirectory) {
      return Fail(o.textsDir + " is not a folder");
    }
    for (const char* name : kTextFiles) outputs.push_back(o.textsDir + "/" + name);
  }
  for (const std::string& path : outputs) {
    if (IsStandardStream(path)) continue;
    if (!o.force && platform::LinkStatusOf(path).Exists()) return Fail(path + " exists; give --force to replace it");
    if (SameFile(path, o.file)) return Fail(path + " is the self-restoring file itself");
    const platform::FileStatus status = platform::StatusOf(path);
    if (status.Exists() && status.kind != platform::FileKind::kRegular) {
      return Fail(path + " exists and is not a regular file; it is left alone");
    }
  }

  OutputFile image;
  std::string error;
  if (!image.Open(o.output, &error)) return Fail(error);
  std::string writeError;
  const keld::ImageSink sink = [&](const uint8_t* data, size_t size) { return image.Append(data, size, &writeError); };
  keld::PayloadInfo info;
  keld::DecodeResult result;
  if (!keld::DecodePayload(o.file, o.hasPassword ? o.password.c_str() : nullptr, sink, &info, &result, &error)) {
    return Fail(writeError.empty() ? o.file + ": " + error : writeError);
  }
  // Everything that can fail comes before the first file takes its place: a folder that cannot be
  // made, or a text that cannot be written, leaves neither the image nor any text behind.
  ReplacingFile texts[3];
  bool folderMade = false;
  const auto failAndClean = [&](const std::string& message) {
    for (ReplacingFile& text : texts) text.Discard();
    image.Discard();
    if (folderMade) platform::RemoveFolder(o.textsDir);
    return Fail(message);
  };
  if (!o.textsDir.empty()) {
    if (makeFolder) {
      if (!platform::MakeFolder(o.textsDir)) {
        return failAndClean("cannot create " + o.textsDir + ": " + std::strerror(errno));
      }
      folderMade = true;
    }
    for (size_t k = 0; k < 3; ++k) {
      if (!Stage(&texts[k], outputs[k + 1], TextForLinux(info.texts[k]), &error)) return failAndClean(error);
    }
  }
  if (!image.Commit(platform::NewFileMode(), &error)) return failAndClean(error);
  if (!o.textsDir.empty()) {
    for (ReplacingFile& text : texts) {
      if (!text.Commit(platform::NewFileMode(), &error)) return Fail(error);
    }
  }
  // The image itself may be on standard output: the report goes beside it.
  std::fprintf(image.ToStandardOutput() ? stderr : stdout, "%s: %llu-byte image, CRC-32 %08X %s\n",
              image.ToStandardOutput() ? "standard output" : o.output.c_str(),
              static_cast<unsigned long long>(result.imageBytes), result.imageChecksum,
              result.checksumChecked ? "matches" : "(no stored CRC-32 to check it against)");
  std::fprintf(image.ToStandardOutput() ? stderr : stdout, "%s runs on %s\n", o.file.c_str(),
               SystemDescription(SystemOfFile(o.file)));
  return 0;
}

}  // namespace keldpack
