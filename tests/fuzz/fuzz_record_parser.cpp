// Fuzz harness: the record stream parser over any stream, in deliveries of sizes the input picks,
// with the dialog's side of the hand-over already done and the go-ahead given for Test only.
// Input: the 36-byte geometry of a payload header, one byte choosing the delivery size, the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/restore_state.h"
#include "core/disk_geometry.h"
#include "platform/os/sync.h"
#include "records/record_parser.h"

namespace {

char gMessageBuffer[keld::kMessageBufferBytes];

// The parser's pause after the dialog's hand-over passes at once: the harness runs it thousands
// of times a second.
class InstantClock : public platform::Clock {
 public:
  void Sleep(uint32_t) override {}
};
InstantClock gClock;

void Release(keld::TextTable* table) {
  std::free(table->entries);
  std::free(table->body);
  *table = keld::TextTable{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < keld::kDiskGeometryBytes + 1) return 0;
  platform::SetClockForTesting(&gClock);
  keld::ResetRestoreState();
  keld::RestoreState& s = keld::gState;
  s.dialog.messageBuffer = gMessageBuffer;
  std::memcpy(s.payload.payloadGeometry, data, keld::kDiskGeometryBytes);
  s.parser.geometry = keld::UnpackGeometry(s.payload.payloadGeometry);
  s.parser.cylinderCount = s.parser.geometry.cylinders;
  s.payload.imageBytes = 512u * keld::TotalSectors(s.parser.geometry);
  s.job.testOnly = 1;
  platform::Semaphore* init = platform::CreateSemaphore(1, 1, "DialogInit");
  s.dialog.threadSem = platform::CreateSemaphore(1, 1, "ThreadSem");
  static const uint32_t kPieces[] = {1, 7, 512, 4096, 32768};
  const uint32_t piece = kPieces[data[keld::kDiskGeometryBytes] % 5];
  const uint8_t* stream = data + keld::kDiskGeometryBytes + 1;
  const size_t length = size - keld::kDiskGeometryBytes - 1;
  keld::StartRecordStream();
  int32_t status = 0;
  for (size_t at = 0; at < length && status == 0; at += piece) {
    const size_t n = length - at < piece ? length - at : piece;
    status = keld::ParseBlock(stream + at, static_cast<uint32_t>(n));
  }
  if (status == 0) keld::FinishRecordStream();
  platform::CloseHandle(init);
  platform::CloseHandle(s.dialog.dialogInit);
  platform::CloseHandle(s.dialog.threadSem);
  Release(&s.parser.messageTable);
  Release(&s.parser.textTable);
  std::free(s.parser.trackBuffer);
  std::free(s.parser.verifyBuffer);
  s.dialog.messageBuffer = nullptr;
  return 0;
}
