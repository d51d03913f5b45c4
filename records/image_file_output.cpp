// The image file of /D=. Nothing touches the named file before the image is whole: the tracks go to
// a temporary file beside it, which replaces it only after the last track and the checksum.
#include "records/image_file_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "platform/os/background_writer.h"
#include "platform/os/codepage.h"
#include "platform/os/own_file.h"
#include "platform/os/replacing_file.h"
#include "platform/os/standard_streams.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"

namespace keld {

namespace {

void Refuse(int problem, const std::string& reason) {
  RestoreState& s = gState;
  s.imageOutput.imageFileProblem = problem;
  std::snprintf(s.imageOutput.imageFileReason, sizeof s.imageOutput.imageFileReason, "%s", reason.c_str());
}

// Tracks go to the file in pieces: a large medium has tens of thousands of tracks, and a system
// call per track costs more than gathering them. A piece is written while the next is filled; the
// piece still held when the run ends is sent before the file is flushed and put in place.
struct HeldTracks {
  platform::BackgroundWriter* writer = nullptr;
  uint8_t* bytes = nullptr;  // the piece being filled
  size_t used = 0;
};
HeldTracks held;

void DropHeldTracks() {
  delete held.writer;
  held = HeldTracks{};
}

bool SendHeldTracks(std::string* error) {
  const size_t used = held.used;
  held.used = 0;
  const bool sent = held.writer->Send(used, error);
  held.bytes = held.writer->Piece();
  return sent;
}

}  // namespace

namespace {

// The file named by /D= or chosen in the dialog: a temporary file beside it, or the reason why not.
void OpenImageFile(const char* path) {
  RestoreState& s = gState;
  s.imageOutput.imageFileName = path;
  const platform::OutputTarget kind = platform::ClassifyOutput(s.imageOutput.imageFileName);
  if (kind == platform::OutputTarget::kBlockDevice) {
    s.imageOutput.imageFileProblem = kImageFileBlockDevice;
    return;
  }
  // Replacing the program with the bare image would lose the self-restoring file.
  if (platform::IsOwnFile(s.imageOutput.imageFileName)) {
    s.imageOutput.imageFileProblem = kImageFileIsProgram;
    return;
  }
  auto* file = new platform::ReplacingFile;
  std::string error;
  const bool toStandardOutput = (kind == platform::OutputTarget::kPipe || kind == platform::OutputTarget::kStream) &&
                                platform::IsStandardOutput(s.imageOutput.imageFileName);
  if (toStandardOutput) {
    if (platform::StandardOutputIsTerminal()) {
      delete file;
      s.imageOutput.imageFileProblem = kImageFileTerminal;
      return;
    }
    const int fd = platform::TakeStandardOutput(&error);
    if (fd < 0) {
      delete file;
      Refuse(kImageFileCannotOpen, error);
      return;
    }
    file->Adopt(fd, "standard output");
  } else if (!file->Open(s.imageOutput.imageFileName, &error)) {
    delete file;
    Refuse(kImageFileCannotOpen, error);
    return;
  } else if (platform::IsStandardOutput(s.imageOutput.imageFileName)) {
    // Standard output is the very file the image replaces: its lines would go with the old file.
    platform::SendStandardOutputToError();
  }
  s.imageOutput.imageFile = file;
}

}  // namespace

void TakeImageFileWord(const char* word) {
  RestoreState& s = gState;
  DropHeldTracks();
  delete s.imageOutput.imageFile;  // an earlier /D word's temporary file goes with it
  s.imageOutput.imageFile = nullptr;
  s.imageOutput.imageFileProblem = kImageFileUsable;
  s.imageOutput.imageFileReason[0] = '\0';
  // The word reads /D=name. Anything else (an empty variable in a script gives /D=) names no file,
  // and must not quietly become a run that writes a diskette.
  if (word[2] != '=' || word[3] == '\0') {
    s.imageOutput.imageFileName = word;
    s.imageOutput.imageFileProblem = kImageFileUnnamed;
    return;
  }
  OpenImageFile(word + 3);
}

int32_t TakeChosenImageFile(const char* path) {
  RestoreState& s = gState;
  DropHeldTracks();
  delete s.imageOutput.imageFile;
  s.imageOutput.imageFile = nullptr;
  s.imageOutput.imageFileProblem = kImageFileUsable;
  s.imageOutput.imageFileReason[0] = '\0';
  OpenImageFile(path);
  const int32_t refused = RefuseUnusableImageFile();
  if (refused != kStatusOk) {
    // Refused, the choice is undone: the dialog stays ready for another file or a drive.
    s.imageOutput.imageFileName = nullptr;
    s.imageOutput.imageFileProblem = kImageFileUsable;
  }
  return refused;
}

int32_t RefuseUnusableImageFile() {
  RestoreState& s = gState;
  if (s.imageOutput.imageFileName == nullptr || s.imageOutput.imageFile != nullptr) return kStatusOk;
  // Lines are in code page 437; the name and the system's reason come in UTF-8.
  const std::string name = platform::Utf8ToOem(s.imageOutput.imageFileName);
  char line[768];
  switch (s.imageOutput.imageFileProblem) {
    case kImageFileUnnamed:
      std::snprintf(line, sizeof line, "%sThe option %s names no image file: write it as /D=file.", kTitlePrefix,
                    name.c_str());
      break;
    case kImageFileBlockDevice:
      std::snprintf(line, sizeof line, "%s%s is a block device: a medium is written by a drive run, not by /D=.",
                    kTitlePrefix, name.c_str());
      break;
    case kImageFileIsProgram:
      std::snprintf(line, sizeof line, "%s%s is this self-restoring file itself: name another image file.",
                    kTitlePrefix, name.c_str());
      break;
    case kImageFileTerminal:
      std::snprintf(line, sizeof line,
                    "%sStandard output is a terminal: send it to a file or a pipe to write the image there.",
                    kTitlePrefix);
      break;
    default: {
      // The row reads "Cannot open %s"; the reason follows the name.
      char named[sizeof line];
      const std::string reason = platform::Utf8ToOem(s.imageOutput.imageFileReason);
      std::snprintf(named, sizeof named, reason.empty() ? "%s" : "%s (%s)", name.c_str(), reason.c_str());
      FormatMessage(line, sizeof line, kMsgCannotOpen, "s", named);
      break;
    }
  }
  ReportLine(line);
  return kStatusCannotOpenFile;
}

int32_t WriteImageTrack(const uint8_t* track, uint32_t bytes) {
  std::string error;
  if (held.writer == nullptr) {
    held.writer = new platform::BackgroundWriter(gState.imageOutput.imageFile);
    held.bytes = held.writer->Piece();
  }
  bool written = true;
  if (held.bytes == nullptr) {
    written = gState.imageOutput.imageFile->Append(track, bytes, &error);  // no room to gather: track by track
  }
  for (size_t left = held.bytes == nullptr ? 0 : bytes; left > 0 && written;) {
    const size_t take = std::min(left, platform::BackgroundWriter::kPieceBytes - held.used);
    std::memcpy(held.bytes + held.used, track, take);
    held.used += take;
    track += take;
    left -= take;
    if (held.used == platform::BackgroundWriter::kPieceBytes) written = SendHeldTracks(&error);
  }
  if (written) return kStatusOk;
  ReportLine(Msg(kMsgVolumeFull));
  return kStatusVolumeFull;
}

int32_t CommitImageFile() {
  std::string error;
  // The last tracks are written like every other: a volume that takes no more is full, as it is
  // for any track.
  const bool written = held.writer == nullptr || (SendHeldTracks(&error) && held.writer->Finish(&error));
  DropHeldTracks();
  if (!written) {
    ReportLine(Msg(kMsgVolumeFull));
    return kStatusVolumeFull;
  }
  if (gState.imageOutput.imageFile->Commit(platform::ReplacingFile::kKeepMode, &error)) return kStatusOk;
  char line[512];
  std::snprintf(line, sizeof line, "%sThe image file is not written: %s.", kTitlePrefix,
                platform::Utf8ToOem(error).c_str());
  ReportLine(line);
  return kStatusVolumeFull;
}

void DiscardImageFile() {
  DropHeldTracks();
  if (gState.imageOutput.imageFile != nullptr) gState.imageOutput.imageFile->Discard();
}

}  // namespace keld
