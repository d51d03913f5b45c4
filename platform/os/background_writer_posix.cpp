// A ring of pieces: the caller fills one while a thread of the writer's own appends those sent
// before it, in order. Two are enough: measured on a 256 MiB image, a ring of eight took no less
// time and more of the caller's, whose cache its pieces crowd out.
#include "platform/os/background_writer.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "platform/os/replacing_file.h"

namespace platform {

namespace {

constexpr std::align_val_t kAlignment{ReplacingFile::kDirectAlignment};
constexpr size_t kRingPieces = 2;

uint8_t* NewPiece() {
  return static_cast<uint8_t*>(::operator new(BackgroundWriter::kPieceBytes, kAlignment, std::nothrow));
}

}  // namespace

struct BackgroundWriter::State {
  ReplacingFile* file = nullptr;
  uint8_t* pieces[kRingPieces] = {};
  size_t bytes[kRingPieces] = {};

  std::mutex mutex;
  std::condition_variable changed;
  // Pieces go round the ring in order: the caller fills piece `sent` modulo the ring, the thread
  // writes piece `written` modulo the ring, and never more than the ring holds are outstanding.
  uint64_t sent = 0;
  uint64_t written = 0;
  bool stopping = false;
  bool failed = false;
  std::string failure;
  std::thread thread;

  void Run() {
    for (;;) {
      size_t slot;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return written < sent || stopping; });
        if (written == sent) return;
        slot = static_cast<size_t>(written % kRingPieces);
      }
      std::string error;
      // After a failure nothing more is written: the file is lost anyway.
      const bool ok = failed || file->Append(pieces[slot], bytes[slot], &error);
      std::lock_guard<std::mutex> lock(mutex);
      if (!ok && !failed) {
        failed = true;
        failure = error;
      }
      ++written;
      changed.notify_all();
    }
  }
};

BackgroundWriter::BackgroundWriter(ReplacingFile* file) : state_(new State) {
  state_->file = file;
  for (uint8_t*& piece : state_->pieces) {
    piece = NewPiece();
    if (piece == nullptr) return;
  }
  // Asked once, before the thread starts: from then on only the thread touches the file.
  file->WriteStraightToDisk(true);
  state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

BackgroundWriter::~BackgroundWriter() {
  if (state_->thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->thread.join();
  }
  // The file goes on through the cache for whoever writes it next.
  state_->file->WriteStraightToDisk(false);
  for (uint8_t* piece : state_->pieces) ::operator delete(piece, kAlignment);
}

uint8_t* BackgroundWriter::Piece() {
  if (!state_->thread.joinable()) return nullptr;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->pieces[state_->sent % kRingPieces];
}

bool BackgroundWriter::Send(size_t used, std::string* error) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (used > 0 && !state_->failed) {
    state_->bytes[state_->sent % kRingPieces] = used;
    ++state_->sent;
    state_->changed.notify_all();
    // The next piece to fill must be off its way.
    state_->changed.wait(lock, [this] { return state_->sent - state_->written < kRingPieces; });
  }
  if (state_->failed) *error = state_->failure;
  return !state_->failed;
}

bool BackgroundWriter::Finish(std::string* error) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->written == state_->sent; });
  if (state_->failed) *error = state_->failure;
  return !state_->failed;
}

}  // namespace platform
