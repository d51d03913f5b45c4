// The pieces of a large output, written while the next ones are filled: the caller fills a piece,
// sends it, and goes on with another while the first reaches the file. Where the file system
// allows, the pieces go straight to the disk, past the system's cache: no copy into the cache, no
// write-back afterwards, and the final flush has little left to wait for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ReplacingFile;

class BackgroundWriter {
 public:
  // A whole number of direct-write units, large enough that a piece costs the disk one request.
  static constexpr size_t kPieceBytes = 1u << 20;

  // Everything sent is appended to `file`, which must outlive the writer.
  explicit BackgroundWriter(ReplacingFile* file);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Waits for the piece on its way; what is not written then is lost with the file.
  ~BackgroundWriter();

  // The piece to fill, kPieceBytes long; nullptr when no memory was left for the pieces.
  uint8_t* Piece();
  // Sends the first `used` bytes of the piece and makes another the one to fill. False once a write
  // has failed (with the reason, at least the first time it is told); nothing more is written then.
  bool Send(size_t used, std::string* error);
  // Waits until everything sent is written: true when all of it was.
  bool Finish(std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
