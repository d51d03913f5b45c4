// The DEFLATE decoder of the payload's compressed stream: raw DEFLATE in, deliveries of at most
// 32,768 bytes out, with a result of its own kind, never a status.
#pragma once

#include <cstdint>
#include <functional>

namespace keld {

constexpr uint32_t kDeliveryBytes = 32768;

// How a decoding ended. The failures keep the numbers that keldpack's reports show.
enum class InflateResult : int32_t {
  kDone = 0,      // the final block was decoded
  kBadData = 1,   // invalid or cut-off compressed data
  kBadBlock = 2,  // a block of the reserved type 3
  kNoMemory = 3,  // the decoder ran out of memory
  kStopped = 4,   // the consumer of the deliveries stopped it
};

// Points *bytes at the next compressed bytes and returns their number; 0 when there are no more.
using CompressedSource = std::function<uint32_t(const uint8_t** bytes)>;
// Receives one delivery; 0 to go on, any other value stops the decoding.
using DeliveryConsumer = std::function<int32_t(const uint8_t* block, uint32_t length)>;

// Reads through `read` (which reads up to `count` bytes into `buffer` and returns how many, 0 at
// the end or on an error) at most *remaining bytes in all, `capacity` at a time, counting them off
// *remaining; a read that gives nothing ends the stream early.
CompressedSource LimitedSource(std::function<size_t(uint8_t* buffer, size_t count)> read, uint8_t* buffer,
                               uint32_t capacity, int32_t* remaining);

// One decoder: a 32 KiB window that is at once the back-reference history and the delivery block,
// so decoded bytes are written once and handed over without a copy.
class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { Finish(); }

  // Allocates the window and the engine; false when the memory cannot be had.
  bool Start();
  // Decodes one stream from `source` and hands every delivery to `consume`.
  InflateResult Run(const CompressedSource& source, const DeliveryConsumer& consume);
  // Gives back the window and the engine; Start may follow again.
  void Finish();

 private:
  struct Engine;
  Engine* engine_ = nullptr;
};

}  // namespace keld
