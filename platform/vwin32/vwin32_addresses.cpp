// The table that gives the buffers of DIOC requests 32-bit addresses (see vwin32.h).
#include <cstdint>
#include <mutex>

#include "platform/vwin32/vwin32.h"

namespace platform {
namespace {

// A slot's window: an address is (slot + 1) x 1 MiB plus an offset into the slot's buffer.
constexpr uint32_t kSlotShift = 20;
constexpr uint32_t kSlotBytes = 1u << kSlotShift;
constexpr uint32_t kSlots = 64;

struct Slot {
  uint8_t* buffer = nullptr;
  uint32_t bytes = 0;
};

std::mutex gTableLock;
Slot gSlots[kSlots];

}  // namespace

uint32_t MapVwin32Buffer(void* buffer, uint32_t bytes) {
  if (buffer == nullptr || bytes > kSlotBytes) return 0;
  std::lock_guard<std::mutex> guard(gTableLock);
  for (uint32_t i = 0; i < kSlots; ++i) {
    if (gSlots[i].buffer != nullptr) continue;
    gSlots[i] = {static_cast<uint8_t*>(buffer), bytes};
    return (i + 1) << kSlotShift;
  }
  return 0;
}

void UnmapVwin32Buffer(uint32_t address) {
  const uint32_t slot = (address >> kSlotShift) - 1;
  if (address == 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> guard(gTableLock);
  gSlots[slot] = {};
}

void* ResolveVwin32Address(uint32_t address, uint32_t bytes) {
  const uint32_t slot = (address >> kSlotShift) - 1;
  const uint32_t offset = address & (kSlotBytes - 1);
  if (address < kSlotBytes || slot >= kSlots) return nullptr;
  std::lock_guard<std::mutex> guard(gTableLock);
  const Slot& s = gSlots[slot];
  if (s.buffer == nullptr || offset > s.bytes || bytes > s.bytes - offset) return nullptr;
  return s.buffer + offset;
}

}  // namespace platform
