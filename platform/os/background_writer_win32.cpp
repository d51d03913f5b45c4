// Here each piece is appended as it is sent, through the system's cache; the caller waits for it.
#include "platform/os/background_writer.h"

#include <cstdlib>

#include "platform/os/replacing_file.h"

namespace platform {

struct BackgroundWriter::State {
  ReplacingFile* file = nullptr;
  uint8_t* piece = nullptr;
  bool failed = false;
  std::string failure;
};

BackgroundWriter::BackgroundWriter(ReplacingFile* file) : state_(new State) {
  state_->file = file;
  state_->piece = static_cast<uint8_t*>(std::malloc(kPieceBytes));
}

BackgroundWriter::~BackgroundWriter() { std::free(state_->piece); }

uint8_t* BackgroundWriter::Piece() { return state_->piece; }

bool BackgroundWriter::Send(size_t used, std::string* error) {
  if (!state_->failed && used > 0 && !state_->file->Append(state_->piece, used, &state_->failure)) {
    state_->failed = true;
  }
  if (state_->failed) *error = state_->failure;
  return !state_->failed;
}

bool BackgroundWriter::Finish(std::string* error) {
  if (state_->failed) *error = state_->failure;
  return !state_->failed;
}

}  // namespace platform
