// zopfli over the input in pieces. Each piece is searched on its own thread with the whole input
// before it as its window, so back-references reach across pieces as in one stream. zopfli pads a
// stored block to a byte boundary counted from the start of its own output, so every piece must
// start on a byte: an empty stored block after each piece but the last brings the stream there
// (as pigz does), five bytes a piece. A piece of a few hundred kilobytes keeps that cost small
// and gives the progress bar steps of a few seconds.
#include "payload/smallest_deflate.h"

#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>

namespace keld {

namespace {

// Chosen on the benchmark's 1.44 MB diskette of text and programs, where 1, 5 and 15 iterations
// give 637,534, 635,955 and 635,856 bytes: most of the time goes into the first, splitting the
// input into blocks, so the last ones come cheap.
constexpr int kIterations = 15;

struct BitStream {
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;
};

// Appends `piece` behind `out`, which ends on a byte boundary.
void AppendBits(BitStream* out, const BitStream& piece) {
  out->bytes.insert(out->bytes.end(), piece.bytes.begin(), piece.bytes.end());
  out->bits += piece.bits;
}

// An empty, not final, stored block: three header bits, zeros to the byte boundary, LEN 0 and
// NLEN FFFFh.
void AppendByteBoundary(BitStream* out) {
  out->bits = (out->bits + 3 + 7) / 8 * 8;
  out->bytes.resize(static_cast<size_t>(out->bits / 8), 0);
  constexpr uint8_t kEmptyLengths[] = {0x00, 0x00, 0xFF, 0xFF};
  out->bytes.insert(out->bytes.end(), std::begin(kEmptyLengths), std::end(kEmptyLengths));
  out->bits += 32;
}

BitStream DeflatePiece(const std::vector<uint8_t>& input, size_t start, size_t end, bool final) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = kIterations;
  // As many blocks as pay: zopfli's default of 15 per piece leaves a program's sections, each
  // with its own statistics, sharing one block, a percent or so of the stream.
  options.blocksplittingmax = 0;
  unsigned char bitPointer = 0;
  unsigned char* out = nullptr;
  size_t outBytes = 0;
  ZopfliDeflatePart(&options, 2, final ? 1 : 0, input.data(), start, end, &bitPointer, &out, &outBytes);
  BitStream piece;
  piece.bytes.assign(out, out + outBytes);
  std::free(out);
  // zopfli's bit pointer is the number of bits used in the last byte, 0 when it is full.
  piece.bits = uint64_t{outBytes} * 8 - (bitPointer == 0 ? 0 : 8u - bitPointer);
  return piece;
}

}  // namespace

std::vector<uint8_t> DeflateSmallest(const std::vector<uint8_t>& input, const DeflateProgress& progress,
                                     size_t pieceBytes) {
  const size_t pieces = std::max<size_t>(1, (input.size() + pieceBytes - 1) / pieceBytes);
  std::vector<BitStream> streams(pieces);
  std::atomic<size_t> next{0};
  std::mutex reporting;
  uint64_t done = 0;
  const auto work = [&] {
    for (size_t k; (k = next++) < pieces;) {
      const size_t start = k * pieceBytes;
      const size_t end = std::min(input.size(), start + pieceBytes);
      streams[k] = DeflatePiece(input, start, end, k + 1 == pieces);
      const std::lock_guard<std::mutex> lock(reporting);
      done += end - start;
      if (progress) progress(done, input.size());
    }
  };
  const size_t threads = std::min<size_t>(pieces, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();

  BitStream whole;
  for (size_t k = 0; k < pieces; ++k) {
    AppendBits(&whole, streams[k]);
    if (k + 1 < pieces) AppendByteBoundary(&whole);
  }
  return whole.bytes;
}

}  // namespace keld
