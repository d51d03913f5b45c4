// The image file of /D=. Nothing touches the named file before the image is whole: the tracks go to
// a temporary file beside it, which replaces it only after the last track and the checksum.
#include "records/image_file_output.h"

#include <cstdio>
#include <string>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "platform/replacing_file.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"
#include "ui/message_output.h"

namespace keld {

namespace {

void OpenImageFile(const char* path) {
  RestoreState& s = gState;
  s.imageFileName = path;
  if (platform::ClassifyOutput(s.imageFileName) == platform::OutputTarget::kBlockDevice) {
    s.imageFileProblem = kImageFileBlockDevice;
    return;
  }
  auto* file = new platform::ReplacingFile;
  std::string error;
  if (!file->Open(s.imageFileName, &error)) {
    delete file;
    s.imageFileProblem = kImageFileCannotOpen;
    return;
  }
  s.imageFile = file;
}

}  // namespace

void TakeImageFileWord(const char* word) {
  RestoreState& s = gState;
  delete s.imageFile;  // an earlier /D word's temporary file goes with it
  s.imageFile = nullptr;
  s.imageFileProblem = kImageFileUsable;
  // The word reads /D=name. Anything else (an empty variable in a script gives /D=) names no file,
  // and must not quietly become a run that writes a diskette.
  if (word[2] != '=' || word[3] == '\0') {
    s.imageFileName = word;
    s.imageFileProblem = kImageFileUnnamed;
    return;
  }
  OpenImageFile(word + 3);
}

int32_t TakeChosenImageFile(const char* path) {
  RestoreState& s = gState;
  delete s.imageFile;
  s.imageFile = nullptr;
  s.imageFileProblem = kImageFileUsable;
  OpenImageFile(path);
  const int32_t refused = RefuseUnusableImageFile();
  if (refused != kStatusOk) {
    // Refused, the choice is undone: the dialog stays ready for another file or a drive.
    s.imageFileName = nullptr;
    s.imageFileProblem = kImageFileUsable;
  }
  return refused;
}

int32_t RefuseUnusableImageFile() {
  RestoreState& s = gState;
  if (s.imageFileName == nullptr || s.imageFile != nullptr) return kStatusOk;
  char line[512];
  switch (s.imageFileProblem) {
    case kImageFileUnnamed:
      std::snprintf(line, sizeof line, "%sThe option %s names no image file: write it as /D=file.", kTitlePrefix,
                    s.imageFileName);
      break;
    case kImageFileBlockDevice:
      std::snprintf(line, sizeof line, "%s%s is a block device: a medium is written by a drive run, not by /D=.",
                    kTitlePrefix, s.imageFileName);
      break;
    default:
      FormatMessage(line, sizeof line, kMsgCannotOpen, "s", s.imageFileName);
      break;
  }
  AddMessage(line);
  return kStatusCannotOpenFile;
}

int32_t WriteImageTrack(const uint8_t* track, uint32_t bytes) {
  std::string error;
  if (gState.imageFile->Append(track, bytes, &error)) return kStatusOk;
  AddMessage(Msg(kMsgVolumeFull));
  return kStatusVolumeFull;
}

int32_t CommitImageFile() {
  std::string error;
  if (gState.imageFile->Commit(platform::ReplacingFile::kKeepMode, &error)) return kStatusOk;
  char line[512];
  std::snprintf(line, sizeof line, "%sThe image file is not written: %s.", kTitlePrefix, error.c_str());
  AddMessage(line);
  return kStatusVolumeFull;
}

void DiscardImageFile() {
  if (gState.imageFile != nullptr) gState.imageFile->Discard();
}

}  // namespace keld
