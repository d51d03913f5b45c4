// The info and verify commands. A password marker is reported only as present or absent, never shown.
#include "tools/info_command.h"

#include <cstdio>

#include "records/payload_reader.h"
#include "platform/os/loadable_part.h"
#include "tools/json_writer.h"
#include "tools/text_conversion.h"

namespace keldpack {

namespace {

const char* const kTextKeys[] = {"label", "message", "technical"};
const char* const kTextHeadings[] = {"Label:", "Message to user:", "Technical data:"};

std::string Hex32(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// A text under its heading, each line indented.
void PrintText(const char* heading, const std::string& text) {
  std::printf("%s\n", heading);
  if (text.empty()) {
    std::printf("  (empty)\n");
    return;
  }
  const std::string shown = TextForLinux(text);
  size_t start = 0;
  while (start < shown.size()) {
    size_t end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    std::printf("  %s\n", shown.substr(start, end - start).c_str());
    start = end + 1;
  }
}

// The parts the restorer opens only when they are used (the window host, the printer), carried
// packed inside it.
void PrintLoadableParts(const std::string& path) {
  std::vector<platform::LoadablePartInfo> parts;
  std::string error;
  if (!platform::ListLoadableParts(path, &parts, &error)) {
    std::printf("Loadable parts:      unknown (%s)\n", error.c_str());
    return;
  }
  if (parts.empty()) std::printf("Loadable parts:      none\n");
  for (size_t i = 0; i < parts.size(); ++i) {
    std::printf("%s%s (%u bytes packed, %u unpacked)\n", i == 0 ? "Loadable parts:      " : "                     ",
                parts[i].name.c_str(), parts[i].packedBytes, parts[i].rawBytes);
  }
}

// What was checked, in words: the last line of the report.
std::string CheckedText(const InfoOptions& o, const keld::PayloadInfo& info, const keld::DecodeResult& r) {
  if (!o.verify) return "header and texts only (keldpack verify decodes and checks the whole image)";
  if (!info.hasStoredChecksum) return "whole image decoded; no stored CRC-32 to check it against";
  return "whole image decoded, CRC-32 " + Hex32(r.imageChecksum) + " matches";
}

void PrintReport(const InfoOptions& o, const keld::PayloadInfo& info, const keld::DecodeResult& r) {
  const keld::Geometry& g = info.geometry;
  std::printf("File:                %s (%llu bytes)\n", o.path.c_str(), static_cast<unsigned long long>(info.fileBytes));
  std::printf("Program version:     %s\n", info.stubVersion.empty() ? "unknown" : info.stubVersion.c_str());
  std::printf("Payload offset:      %u\n", info.payloadOffset);
  // The program in front of the payload is what every copy of the file carries besides the image.
  std::printf("Program size:        %u bytes\n", info.payloadOffset);
  std::printf("Payload size:        %llu bytes\n",
              static_cast<unsigned long long>(info.fileBytes > info.payloadOffset ? info.fileBytes - info.payloadOffset : 0));
  std::printf("Cylinders:           %u\n", g.cylinders);
  std::printf("Heads:               %u\n", g.heads);
  std::printf("Sectors per track:   %u\n", g.sectorsPerTrack);
  std::printf("Bytes per sector:    %u\n", g.bytesPerSector);
  std::printf("Total sectors:       %u\n", keld::TotalSectors(g));
  std::printf("Media descriptor:    0x%02X\n", g.mediaDescriptor);
  std::printf("Image size:          %llu bytes\n", static_cast<unsigned long long>(info.imageBytes));
  std::printf("Compressed size:     %u bytes\n", info.compressedBytes);
  std::printf("Stored CRC-32:       %s\n", info.hasStoredChecksum ? Hex32(info.storedChecksum).c_str() : "none");
  std::printf("Messages:            %u\n", info.messageCount);
  std::printf("Password protected:  %s\n", info.passwordProtected ? "yes" : "no");
  for (size_t k = 0; k < 3; ++k) PrintText(kTextHeadings[k], info.texts[k]);
  PrintLoadableParts(o.path);
  std::printf("Checked:             %s\n", CheckedText(o, info, r).c_str());
}

// The same facts for scripts; `problem` is empty for a sound file.
void PrintJson(const InfoOptions& o, const keld::PayloadInfo& info, const keld::DecodeResult& r, bool read,
               const std::string& problem) {
  JsonWriter j;
  j.String("file", o.path);
  // A fault found says the file is not sound; a file whose image was not decoded is not known to be.
  if (!problem.empty()) {
    j.Bool("sound", false);
  } else if (o.verify) {
    j.Bool("sound", true);
  } else {
    j.Null("sound");
  }
  if (!problem.empty()) j.String("problem", problem);
  j.String("checked", o.verify ? "image" : "header");
  if (read) {
    const keld::Geometry& g = info.geometry;
    j.Number("fileBytes", info.fileBytes);
    if (info.stubVersion.empty()) {
      j.Null("programVersion");
    } else {
      j.String("programVersion", info.stubVersion);
    }
    j.Number("payloadOffset", info.payloadOffset);
    j.BeginObject("geometry");
    j.Number("cylinders", g.cylinders);
    j.Number("heads", g.heads);
    j.Number("sectorsPerTrack", g.sectorsPerTrack);
    j.Number("bytesPerSector", g.bytesPerSector);
    j.Number("totalSectors", keld::TotalSectors(g));
    j.Number("mediaDescriptor", g.mediaDescriptor);
    j.EndObject();
    j.Number("imageBytes", info.imageBytes);
    j.Number("compressedBytes", info.compressedBytes);
    if (info.hasStoredChecksum) {
      j.String("storedCrc32", Hex32(info.storedChecksum));
    } else {
      j.Null("storedCrc32");
    }
    j.Number("messages", info.messageCount);
    j.Bool("passwordProtected", info.passwordProtected);
    std::vector<platform::LoadablePartInfo> parts;
    std::string partError;
    if (platform::ListLoadableParts(o.path, &parts, &partError)) {
      j.BeginObject("loadableParts");  // name: packed bytes
      for (const platform::LoadablePartInfo& part : parts) j.Number(part.name.c_str(), part.packedBytes);
      j.EndObject();
    }
    if (info.texts.size() >= 3) {
      j.BeginObject("texts");
      for (size_t k = 0; k < 3; ++k) j.String(kTextKeys[k], TextForLinux(info.texts[k]));
      j.EndObject();
    }
  }
  if (o.verify && problem.empty() && r.imageRestored) {
    j.String("imageCrc32", Hex32(r.imageChecksum));
    j.Bool("crc32Checked", r.checksumChecked);
  }
  std::fputs(j.Finish().c_str(), stdout);
}

}  // namespace

int RunInfo(const InfoOptions& o) {
  keld::PayloadInfo info;
  keld::DecodeResult result;
  std::string error;
  bool ok;
  if (o.verify) {
    ok = keld::DecodePayload(o.path, o.hasPassword ? o.password.c_str() : nullptr, nullptr, &info, &result, &error);
  } else {
    ok = keld::ReadPayloadInfo(o.path, &info, &error);
  }
  if (ok && o.verify && !result.imageRestored) {
    // The stream is whole, but an image that was not restored is not known to be sound.
    ok = false;
    error = "the stream decodes, but the image's CRC-32 cannot be checked without its password (--password)";
  }
  if (!ok) {
    std::fprintf(stderr, "keldpack: %s: %s\n", o.path.c_str(), error.c_str());
    // Whatever was read before the fault still helps a script tell what it has.
    if (o.json) PrintJson(o, info, result, info.payloadOffset != 0 && info.compressedBytes != 0, error);
    return 1;
  }
  if (o.json) {
    PrintJson(o, info, result, true, {});
  } else if (o.brief) {
    std::printf("%s: sound: %s\n", o.path.c_str(), CheckedText(o, info, result).c_str());
  } else {
    PrintReport(o, info, result);
  }
  return 0;
}

int RunVerify(const InfoOptions& options, const std::vector<std::string>& files) {
  const bool array = options.json && files.size() > 1;
  if (array) std::fputs("[\n", stdout);
  int status = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    InfoOptions one = options;
    one.path = files[k];
    if (array && k > 0) std::fputs(",\n", stdout);
    std::fflush(stdout);
    if (RunInfo(one) != 0) status = 1;
  }
  if (array) std::fputs("]\n", stdout);
  return status;
}

}  // namespace keldpack
