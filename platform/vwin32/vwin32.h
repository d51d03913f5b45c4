// An emulated VWIN32 device: the DIOC requests of the 9x family's disk services (DOS block-device
// IOCTL int 21h 440Dh, BIOS disk int 13h, DOS absolute sectors int 21h 7305h), each carried as a
// register image and carried out on the drive's medium (the media seam, media.h), with the carry
// flag and AX or AH set as DOS and the BIOS would.
//
// Buffer addresses. A register image, a parameter record and a DISKIO packet hold 32-bit addresses,
// and a pointer of this 64-bit process does not fit in one. So the callers never put a pointer into
// them: they hand each buffer to the address table first (MapVwin32Buffer), put the 32-bit address
// it gives into the request, and take the buffer back afterwards (UnmapVwin32Buffer). The device
// resolves an address through the same table, which also knows each buffer's length: a request that
// names more bytes than its buffer holds is refused, so no request reaches past its buffer. An
// address is a slot of the table (1 MiB apart from the next) plus an offset into the buffer.
#pragma once

#include <cstdint>

namespace platform {

// DIOCRegisters: 28 bytes, input and output of the same request.
struct DiocRegisters {
  uint32_t reg_EBX = 0;
  uint32_t reg_EDX = 0;
  uint32_t reg_ECX = 0;
  uint32_t reg_EAX = 0;
  uint32_t reg_EDI = 0;
  uint32_t reg_ESI = 0;
  uint32_t reg_Flags = 0;
};
static_assert(sizeof(DiocRegisters) == 28);

// DIOC service numbers (the control codes on the device handle).
constexpr uint32_t kVwin32DiocDosIoctl = 1;      // int 21h function 44xxh
constexpr uint32_t kVwin32DiocDosInt13 = 4;      // int 13h
constexpr uint32_t kVwin32DiocDosDriveInfo = 6;  // int 21h function 73xxh
constexpr uint32_t kCarryFlag = 1;

class Vwin32Device {
 public:
  virtual ~Vwin32Device() = default;
  // Carries out the request in `registers` and writes the result back into them. False (with the
  // last error set) when the request itself could not be made: an unknown service, or an address
  // that names no mapped buffer. A request that DOS or the BIOS refuses returns true with the carry
  // set.
  virtual bool DeviceIoControl(uint32_t code, DiocRegisters* registers) = 0;
};

// Opens the device by its name, "\\.\vwin32" (letters in either case); nullptr for any other name.
// Each handle keeps its own view of the drives (locks, the parameters set); closing it releases
// them.
Vwin32Device* OpenVwin32Device(const char* name);
void CloseVwin32Device(Vwin32Device* device);

// The address table. Mapping returns 0 when the buffer is null or the table is full.
uint32_t MapVwin32Buffer(void* buffer, uint32_t bytes);
void UnmapVwin32Buffer(uint32_t address);
// The buffer at `address` when `bytes` bytes from there lie inside one mapped buffer, else nullptr.
void* ResolveVwin32Address(uint32_t address, uint32_t bytes);

}  // namespace platform
