// The image file of /D=: the word that names it, the temporary file that receives the tracks, and
// the moment it takes the target's place.
#pragma once

#include <cstdint>

namespace keld {

enum ImageFileProblem {
  kImageFileUsable = 0,
  kImageFileUnnamed,      // /D, /D= or /Dname: no file named the way the option reads
  kImageFileCannotOpen,   // no file can be created beside the target, or the target is not writable
  kImageFileBlockDevice,  // a medium: written by a drive run, never as an image file
  kImageFileIsProgram,    // the self-restoring file itself (or a link to it)
  kImageFileTerminal,     // standard output, which is a terminal
};

// Takes a /D word (the whole word, introducer included): opens the temporary file beside the file
// it names, or records why it cannot. A later /D word replaces an earlier one. Standard output
// (/D=/dev/stdout into a pipe) is written directly, and every other line goes to standard error.
void TakeImageFileWord(const char* word);
// The image file chosen in the dialog (the caller keeps `path` alive for the run): opens the
// temporary file beside it, or shows why it cannot and returns 2.
int32_t TakeChosenImageFile(const char* path);
// 0 when no image file was asked for or it is usable; otherwise shows why and returns 2.
int32_t RefuseUnusableImageFile();
// Appends one track; 0, or message 56 and 8 when the volume takes no more.
int32_t WriteImageTrack(const uint8_t* track, uint32_t bytes);
// Puts the finished image in the target's place: 0, or message 56 and 8.
int32_t CommitImageFile();
// Drops the temporary file: the target stays as it was.
void DiscardImageFile();

}  // namespace keld
