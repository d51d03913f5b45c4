// The raw volume on Windows: CreateFileW("\\.\X:") and DeviceIoControl, each request of the disk
// code passed to the system as it is: FSCTL_LOCK_VOLUME, FSCTL_UNLOCK_VOLUME,
// FSCTL_DISMOUNT_VOLUME, IOCTL_DISK_GET_DRIVE_GEOMETRY, IOCTL_DISK_GET_MEDIA_TYPES,
// IOCTL_DISK_GET_LENGTH_INFO, IOCTL_DISK_FORMAT_TRACKS, IOCTL_DISK_FORMAT_TRACKS_EX,
// IOCTL_DISK_CHECK_VERIFY; ReadFile and WriteFile at an offset. The system's error numbers are the
// program's (error_map.h), so a failure is handed up unchanged.
//
// The only thing added: a raw volume moves whole sectors between sector-aligned memory, and the
// disk code's buffers have no alignment of their own, so transfers pass through one aligned buffer
// (VirtualAlloc gives page alignment). Wine has no floppy driver: these requests are checked by
// review and, above this file, by the fake-device tests of the disk code.
#include "platform/media/volume_win32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/os/error_map.h"
#include "platform/os/windows_api.h"

#include <winioctl.h>

namespace platform {
namespace {

static_assert(static_cast<uint32_t>(F3_1Pt44_512) == kMediaF3_1Pt44_512);
static_assert(static_cast<uint32_t>(F5_160_512) == kMediaF5_160_512);
static_assert(static_cast<uint32_t>(RemovableMedia) == kMediaRemovable);
static_assert(static_cast<uint32_t>(FixedMedia) == kMediaFixed);

constexpr uint32_t kBounceBytes = 64u << 10;

class SystemVolume : public Volume {
 public:
  explicit SystemVolume(HANDLE handle) : handle_(handle) {}
  ~SystemVolume() override {
    if (bounce_ != nullptr) VirtualFree(bounce_, 0, MEM_RELEASE);
    ::CloseHandle(handle_);
  }

  bool Lock() override { return Control(FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0); }
  bool Unlock() override { return Control(FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0); }
  bool Dismount() override { return Control(FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0); }

  bool GetGeometry(DriveGeometry* geometry) override {
    DISK_GEOMETRY g{};
    if (!Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g)) return false;
    *geometry = From(g);
    sectorBytes_ = g.BytesPerSector != 0 ? g.BytesPerSector : 512;
    return true;
  }

  bool GetMediaTypes(DriveGeometry* types, uint32_t capacity, uint32_t* count) override {
    *count = 0;
    DISK_GEOMETRY list[32];
    DWORD returned = 0;
    if (!DeviceIoControl(handle_, IOCTL_DISK_GET_MEDIA_TYPES, nullptr, 0, list, sizeof list, &returned, nullptr))
      return Failed();
    const uint32_t n = static_cast<uint32_t>(returned / sizeof(DISK_GEOMETRY));
    for (uint32_t k = 0; k < n && *count < capacity; ++k) types[(*count)++] = From(list[k]);
    return true;
  }

  bool GetLength(uint64_t* bytes) override {
    GET_LENGTH_INFORMATION length{};
    if (!Control(IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length)) return false;
    *bytes = static_cast<uint64_t>(length.Length.QuadPart);
    return true;
  }

  bool FormatTracks(const FormatParameters& p) override {
    FORMAT_PARAMETERS f{};
    f.MediaType = static_cast<MEDIA_TYPE>(p.mediaType);
    f.StartCylinderNumber = p.startCylinderNumber;
    f.EndCylinderNumber = p.endCylinderNumber;
    f.StartHeadNumber = p.startHeadNumber;
    f.EndHeadNumber = p.endHeadNumber;
    // The system answers with the tracks it found bad; the disk code reads the outcome only.
    BAD_TRACK_NUMBER bad[256];
    return Control(IOCTL_DISK_FORMAT_TRACKS, &f, sizeof f, bad, sizeof bad);
  }

  bool FormatTracksEx(const FormatExParameters& p) override {
    // FORMAT_EX_PARAMETERS ends in a one-element array: the sector numbers follow it in memory.
    alignas(FORMAT_EX_PARAMETERS) unsigned char request[sizeof(FORMAT_EX_PARAMETERS) +
                                                        kMaxFormatExSectors * sizeof(WORD)] = {};
    auto* f = reinterpret_cast<FORMAT_EX_PARAMETERS*>(request);
    f->MediaType = static_cast<MEDIA_TYPE>(p.mediaType);
    f->StartCylinderNumber = p.startCylinderNumber;
    f->EndCylinderNumber = p.endCylinderNumber;
    f->StartHeadNumber = p.startHeadNumber;
    f->EndHeadNumber = p.endHeadNumber;
    f->FormatGapLength = p.formatGapLength;
    f->SectorsPerTrack = p.sectorsPerTrack;
    const uint32_t n = std::min<uint32_t>(p.sectorsPerTrack, kMaxFormatExSectors);
    std::memcpy(f->SectorNumber, p.sectorNumber, n * sizeof(WORD));
    const DWORD size = static_cast<DWORD>(offsetof(FORMAT_EX_PARAMETERS, SectorNumber) + n * sizeof(WORD));
    BAD_TRACK_NUMBER bad[256];
    return Control(IOCTL_DISK_FORMAT_TRACKS_EX, f, size, bad, sizeof bad);
  }

  bool CheckVerify() override { return Control(IOCTL_DISK_CHECK_VERIFY, nullptr, 0, nullptr, 0); }

  bool ReadAt(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Bounce()) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (*transferred < length) {
      const DWORD piece = Piece(length - *transferred);
      DWORD got = 0;
      OVERLAPPED at = At(offset + *transferred);
      if (!ReadFile(handle_, bounce_, piece, &got, &at)) {
        // At the end of the medium a read takes fewer bytes, none past it.
        const DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF || e == ERROR_SECTOR_NOT_FOUND) break;
        return Failed();
      }
      std::memcpy(out + *transferred, bounce_, std::min<DWORD>(got, length - *transferred));
      *transferred += std::min<DWORD>(got, length - *transferred);
      if (got < piece) break;
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Bounce()) return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (*transferred < length) {
      const DWORD piece = Piece(length - *transferred);
      std::memcpy(bounce_, in + *transferred, piece);
      DWORD put = 0;
      OVERLAPPED at = At(offset + *transferred);
      if (!WriteFile(handle_, bounce_, piece, &put, &at)) return Failed();
      *transferred += put;
      if (put < piece) {
        SetLastError(kErrorSectorNotFound);
        return false;
      }
    }
    return true;
  }

 private:
  static DriveGeometry From(const DISK_GEOMETRY& g) {
    DriveGeometry d;
    d.cylinders = static_cast<uint64_t>(g.Cylinders.QuadPart);
    d.mediaType = static_cast<uint32_t>(g.MediaType);
    d.tracksPerCylinder = g.TracksPerCylinder;
    d.sectorsPerTrack = g.SectorsPerTrack;
    d.bytesPerSector = g.BytesPerSector;
    return d;
  }
  static bool Failed() {
    SetLastError(::GetLastError());
    return false;
  }
  static OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }
  bool Control(DWORD code, void* in, DWORD inBytes, void* out, DWORD outBytes) {
    DWORD returned = 0;
    if (!DeviceIoControl(handle_, code, in, inBytes, out, outBytes, &returned, nullptr)) return Failed();
    return true;
  }
  bool Bounce() {
    if (bounce_ == nullptr) bounce_ = VirtualAlloc(nullptr, kBounceBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (bounce_ == nullptr) {
      SetLastError(kErrorNotEnoughMemory);
      return false;
    }
    return true;
  }
  // A whole number of sectors: the disk code moves whole sectors and tracks.
  DWORD Piece(uint32_t left) const {
    const uint32_t piece = std::min<uint32_t>(left, kBounceBytes);
    return piece >= sectorBytes_ ? piece - piece % sectorBytes_ : piece;
  }

  HANDLE handle_;
  void* bounce_ = nullptr;
  uint32_t sectorBytes_ = 512;
};

}  // namespace

Volume* OpenSystemVolume(char letter) {
  const wchar_t name[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(letter), L':', 0};
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetLastError(::GetLastError());
    return nullptr;
  }
  return new SystemVolume(h);
}

}  // namespace platform
