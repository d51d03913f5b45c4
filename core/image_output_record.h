// The image file output's part of the shared record: the file of /D= (or of the dialog's
// "Image file..." item) and why it cannot be written.
#pragma once

namespace platform {
class ReplacingFile;
}

namespace keld {

// Written only by the image file output (records/image_file_output), which the command line and the
// dialog call; the entry and ResetRestoreState drop the file at the end.
struct ImageOutputRecord {
  const char* imageFileName = nullptr;
  // A temporary file beside the target, put in its place only when the image is whole and its
  // checksum matches. Empty with imageFileName set: the file is refused.
  platform::ReplacingFile* imageFile = nullptr;
  int imageFileProblem = 0;        // why imageFileName cannot be written (ImageFileProblem)
  char imageFileReason[256] = {};  // the system's words for it, when it gave any
};

}  // namespace keld
