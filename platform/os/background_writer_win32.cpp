// Here each piece is appended as it is sent, through the system's cache; the caller waits for it.
#include "platform/os/background_writer.h"

#include <cstdlib>

#include "platform/os/replacing_file.h"

namespace platform {

struct BackgroundWriter::State {
  ReplacingFile* file;
  uint8_t* piece;
  bool failed;
};

BackgroundWriter::BackgroundWriter(ReplacingFile* file)
    : state_(new State{file, static_cast<uint8_t*>(std::malloc(kPieceBytes)), false}) {}

BackgroundWriter::~BackgroundWriter() { std::free(state_->piece); }

uint8_t* BackgroundWriter::Piece() { return state_->piece; }

bool BackgroundWriter::Send(size_t used, std::string* error) {
  // A failure was told by the Send it happened in; nothing is written after it.
  if (state_->failed) return false;
  if (used > 0 && !state_->file->Append(state_->piece, used, error)) state_->failed = true;
  return !state_->failed;
}

bool BackgroundWriter::Finish(std::string*) { return !state_->failed; }

}  // namespace platform
