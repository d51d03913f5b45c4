// The decompressor on zlib's inflateBack: its 32 KiB window is at once the back-reference history
// and the delivery block, so decoded bytes are written once and handed over without a copy.
#include "payload/decompressor.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "payload/payload_file.h"
#include "core/restore_state.h"
#include "core/status_codes.h"

namespace keld {

namespace {

// Past the end of the stream the bit reader sees one bits, as the format's decoders always have;
// a few such bytes settle an empty or cut-off stream (a final block of type 3 reads as a bad block
// type), and after them the stream is cut off: decoding past the end can never run for ever.
constexpr uint32_t kPhantomBytes = 4;

struct Decompressor {
  uint8_t* window = nullptr;
  z_stream stream{};
  bool engineReady = false;
  BlockConsumer consumer = nullptr;
  uint32_t phantomGiven = 0;
  uint8_t phantom[kPhantomBytes] = {0xFF, 0xFF, 0xFF, 0xFF};
};

Decompressor decompressor;

unsigned TakeInput(void*, z_const unsigned char** buffer) {
  RestoreState& s = gState;
  if (s.compressedRemaining > 0) {
    uint32_t want = static_cast<uint32_t>(s.compressedRemaining);
    if (want > kInputBufferBytes) want = kInputBufferBytes;
    const size_t got = ReadPayloadFile(s.inputBuffer, want);
    if (got > 0) {
      s.compressedRemaining -= static_cast<int32_t>(got);
      *buffer = s.inputBuffer;
      return static_cast<unsigned>(got);
    }
    s.compressedRemaining = 0;  // the file ended before the stream did
  }
  if (decompressor.phantomGiven >= kPhantomBytes) return 0;
  const uint32_t give = kPhantomBytes - decompressor.phantomGiven;
  decompressor.phantomGiven = kPhantomBytes;
  *buffer = decompressor.phantom;
  return give;
}

int Deliver(void*, unsigned char* block, unsigned length) {
  const int32_t status = decompressor.consumer(block, length);
  gState.stopCode = status;
  gState.outcome = status;
  return status != 0 ? 1 : 0;
}

}  // namespace

int32_t StartDecompressor() {
  decompressor = Decompressor{};
  decompressor.window = static_cast<uint8_t*>(std::calloc(kDeliveryBytes, 1));
  if (decompressor.window == nullptr) return kStatusNoMemory;
  if (inflateBackInit(&decompressor.stream, 15, decompressor.window) != Z_OK) {
    std::free(decompressor.window);
    decompressor.window = nullptr;
    return kStatusNoMemory;
  }
  decompressor.engineReady = true;
  return kStatusOk;
}

int32_t RunDecompressor(BlockConsumer consumer) {
  if (!decompressor.engineReady) return kStatusNoMemory;
  decompressor.consumer = consumer;
  decompressor.phantomGiven = 0;
  gState.stopCode = 0;
  decompressor.stream.next_in = Z_NULL;
  decompressor.stream.avail_in = 0;
  const int rc = inflateBack(&decompressor.stream, TakeInput, nullptr, Deliver, nullptr);
  if (gState.stopCode != 0) return gState.stopCode;
  switch (rc) {
    case Z_STREAM_END:
      return kStatusOk;
    case Z_MEM_ERROR:
      return kInflateNoMemory;
    case Z_DATA_ERROR:
      if (decompressor.stream.msg != nullptr &&
          std::strcmp(decompressor.stream.msg, "invalid block type") == 0) {
        return kInflateBadBlock;
      }
      return kInflateBadData;
    default:
      return kInflateBadData;  // the input ran out before the final block: cut-off data
  }
}

void FinishDecompressor() {
  if (decompressor.engineReady) inflateBackEnd(&decompressor.stream);
  std::free(decompressor.window);
  decompressor = Decompressor{};
}

}  // namespace keld
