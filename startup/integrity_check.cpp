// CheckIntegrity: a recipient's way to test a file before trusting a diskette to it.
#include "startup/integrity_check.h"

#include <cstdio>
#include <string>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "records/payload_reader.h"
#include "platform/hosts/dialog.h"
#include "platform/os/codepage.h"
#include "platform/media/drives.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"

namespace keld {

namespace {

// A catalogue row or a formatted line (code page 437), without the line feeds that some rows carry.
void Line(const std::string& oem) {
  // Drops every CR and LF, so a catalogue row that ends in a line feed becomes a single result
  // line.
  std::string text;
  for (char c : oem) {
    if (c != '\n' && c != '\r') text += c;
  }
  platform::ReportResultLine(platform::OemToUtf8(text.c_str()));
}

// Fills message kMsgChecksums with "sll": the title prefix, then the stored and the computed
// checksum as unsigned longs.
void ChecksumLine(uint32_t stored, uint32_t actual) {
  char line[256];
  FormatMessage(line, sizeof line, kMsgChecksums, "sll", kTitlePrefix, static_cast<unsigned long>(stored),
                static_cast<unsigned long>(actual));
  Line(line);
}

}  // namespace

int32_t CheckIntegrity() {
  char path[kModulePathChars + 1];
  platform::GetModuleFileName(path, sizeof path);
  PayloadInfo info;
  DecodeResult result;
  std::string error;
  // `sound` is true only when the whole payload decoded; info and result are read in every branch
  // below, sound or not.
  const bool sound = DecodePayload(path, nullptr, {}, &info, &result, &error);
  int32_t status = kStatusOk;
  // Whole data but no restored image: there is no checksum to compare, so the run ends with
  // kStatusStopped, not success.
  if (sound && !result.imageRestored) {
    Line(std::string(kTitlePrefix) +
         "The compressed data is whole, but the image is password protected: its checksum cannot be checked here.");
    status = kStatusStopped;
  } else if (sound) {
    if (info.hasStoredChecksum) {
      ChecksumLine(info.storedChecksum, result.imageChecksum);
      Line(Msg(kMsgCompleted));
    } else {
      Line(std::string(kTitlePrefix) + "The image decodes whole; this file carries no checksum to compare it with.");
    }
  } else if (result.imageRestored && info.hasStoredChecksum && result.imageChecksum != info.storedChecksum) {
    ChecksumLine(info.storedChecksum, result.imageChecksum);
    Line(std::string(kTitlePrefix) + "The image does not match its checksum: the file is damaged.");
    status = kStatusChecksum;
  } else {
    // rfind with position 0 is a prefix test. It comes first, so a file that cannot be opened
    // reports kStatusCannotOpenFile even when the payload offset is also 0.
    if (error.rfind("cannot open", 0) == 0) {
      status = kStatusCannotOpenFile;
    } else if (info.payloadOffset == 0) {
      status = kStatusBadOffset;
    } else if (error == "not enough memory") {
      status = kStatusNoMemory;
    } else {
      status = kStatusReadFault;
    }
    // Only kStatusReadFault is worded as damage; the other statuses say the file cannot be
    // checked.
    const bool damaged = status == kStatusReadFault;
    Line(std::string(kTitlePrefix) + (damaged ? "The image file is damaged: " : "The file cannot be checked: ") + error + ".");
  }
  return status;
}

}  // namespace keld
