// The decoder on zlib's inflateBack, whose call-backs take the compressed bytes from the source and
// hand the window to the consumer each time it is full.
#include "payload/inflater.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace keld {

namespace {

// Past the end of the stream the bit reader sees one bits, as the format's decoders always have;
// a few such bytes settle an empty or cut-off stream (a final block of type 3 reads as a bad block
// type), and after them the stream is cut off: decoding past the end can never run for ever.
constexpr uint32_t kPhantomBytes = 4;

// zlib tells its data errors apart only by their message; this is the one place that reads it.
InflateResult DataErrorKind(const char* message) {
  if (message != nullptr && std::strcmp(message, "invalid block type") == 0) return InflateResult::kBadBlock;
  return InflateResult::kBadData;
}

}  // namespace

struct Inflater::Engine {
  uint8_t* window = nullptr;
  z_stream stream{};
  const CompressedSource* source = nullptr;
  const DeliveryConsumer* consume = nullptr;
  bool phantomGiven = false;
  bool stopped = false;
  uint8_t phantom[kPhantomBytes] = {0xFF, 0xFF, 0xFF, 0xFF};
};

CompressedSource LimitedSource(std::function<size_t(uint8_t* buffer, size_t count)> read, uint8_t* buffer,
                               uint32_t capacity, int32_t* remaining) {
  return [read = std::move(read), buffer, capacity, remaining](const uint8_t** bytes) -> uint32_t {
    if (*remaining <= 0) return 0;
    uint32_t want = static_cast<uint32_t>(*remaining);
    if (want > capacity) want = capacity;
    const size_t got = read(buffer, want);
    if (got == 0) {
      *remaining = 0;  // the file ended before the stream did
      return 0;
    }
    *remaining -= static_cast<int32_t>(got);
    *bytes = buffer;
    return static_cast<uint32_t>(got);
  };
}

bool Inflater::Start() {
  Finish();
  engine_ = new (std::nothrow) Engine;
  if (engine_ == nullptr) return false;
  engine_->window = static_cast<uint8_t*>(std::calloc(kDeliveryBytes, 1));
  if (engine_->window == nullptr || inflateBackInit(&engine_->stream, 15, engine_->window) != Z_OK) {
    std::free(engine_->window);
    delete engine_;
    engine_ = nullptr;
    return false;
  }
  return true;
}

InflateResult Inflater::Run(const CompressedSource& source, const DeliveryConsumer& consume) {
  if (engine_ == nullptr) return InflateResult::kNoMemory;
  Engine& e = *engine_;
  e.source = &source;
  e.consume = &consume;
  e.phantomGiven = false;
  e.stopped = false;
  e.stream.next_in = Z_NULL;
  e.stream.avail_in = 0;
  const auto in = [](void* context, z_const unsigned char** buffer) -> unsigned {
    Engine& self = *static_cast<Engine*>(context);
    const uint8_t* bytes = nullptr;
    const uint32_t got = (*self.source)(&bytes);
    if (got > 0) {
      *buffer = const_cast<unsigned char*>(bytes);
      return got;
    }
    if (self.phantomGiven) return 0;
    self.phantomGiven = true;
    *buffer = self.phantom;
    return kPhantomBytes;
  };
  const auto out = [](void* context, unsigned char* block, unsigned length) -> int {
    Engine& self = *static_cast<Engine*>(context);
    if ((*self.consume)(block, length) == 0) return 0;
    self.stopped = true;
    return 1;
  };
  const int rc = inflateBack(&e.stream, in, &e, out, &e);
  if (e.stopped) return InflateResult::kStopped;
  switch (rc) {
    case Z_STREAM_END:
      return InflateResult::kDone;
    case Z_MEM_ERROR:
      return InflateResult::kNoMemory;
    case Z_DATA_ERROR:
      return DataErrorKind(e.stream.msg);
    default:
      return InflateResult::kBadData;  // the input ran out before the final block: cut-off data
  }
}

void Inflater::Finish() {
  if (engine_ == nullptr) return;
  inflateBackEnd(&engine_->stream);
  std::free(engine_->window);
  delete engine_;
  engine_ = nullptr;
}

}  // namespace keld
