// The info command. A password marker is reported only as present or absent, never shown.
#include "tools/info_command.h"

#include <cstdio>

#include "payload/payload_reader.h"
#include "platform/codepage.h"

namespace keldpack {

namespace {

// A text under its heading, each line indented; a CR before a line feed is dropped for the terminal.
void PrintText(const char* heading, const std::string& text) {
  std::printf("%s\n", heading);
  if (text.empty()) {
    std::printf("  (empty)\n");
    return;
  }
  const std::string shown = platform::OemToUtf8(text.c_str());
  size_t start = 0;
  while (start < shown.size()) {
    size_t end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    size_t lineEnd = end;
    if (lineEnd > start && shown[lineEnd - 1] == '\r') --lineEnd;
    std::printf("  %s\n", shown.substr(start, lineEnd - start).c_str());
    start = end + 1;
  }
}

}  // namespace

int RunInfo(const std::string& path) {
  keld::PayloadInfo info;
  std::string error;
  if (!keld::ReadPayloadInfo(path, &info, &error)) {
    std::fprintf(stderr, "keldpack: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const keld::Geometry& g = info.geometry;
  std::printf("File:                %s (%llu bytes)\n", path.c_str(), static_cast<unsigned long long>(info.fileBytes));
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
  if (info.hasStoredChecksum) {
    std::printf("Stored CRC-32:       %08X\n", info.storedChecksum);
  } else {
    std::printf("Stored CRC-32:       none\n");
  }
  std::printf("Messages:            %u\n", info.messageCount);
  std::printf("Password protected:  %s\n", info.passwordProtected ? "yes" : "no");
  PrintText("Label:", info.texts[0]);
  PrintText("Message to user:", info.texts[1]);
  PrintText("Technical data:", info.texts[2]);
  return 0;
}

}  // namespace keldpack
