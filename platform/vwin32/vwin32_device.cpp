// The emulated VWIN32 device: DOS IOCTL, BIOS disk and DOS absolute-sector requests carried out on
// the media of the drives (virtual floppies, /dev/fdN, removable block devices).
//
// What it keeps per drive, for the life of the handle: the medium, opened at the first request;
// the lock count (the first lock claims the medium, the last unlock lets it go); the drive's default
// parameters, from the drive type (Medium::DriveFormat); and the parameters DOS holds for the medium
// in the drive, built from its boot sector when that names a usable BPB and the drive's default
// parameters otherwise. They are built at the first request and again at each request for the
// medium's parameters (get device parameters, special function 1), as DOS builds a BPB when it looks
// at a medium anew. Get device parameters with special function 0 answers the drive's default
// parameters, whatever medium is in it: what the drive can take, not what it holds.
// Set device parameters with special function bit 0 replaces the medium's parameters (bit 0 clear:
// the default ones); format requests lay down tracks in the medium's parameters.
//
// BIOS requests (int 13h) serve drive units 0 and 1 when the drive takes diskettes, addressing
// cylinder, head and sector in the format of the medium in the drive (which a format request has
// made the one set); other units, and drives of larger media, answer 01h, which sends the callers to
// the DOS requests. Sector number 0 does not exist on a track and is refused with 01h too.
// DOS absolute sectors (int 21h 7305h) take the full 32-bit start sector of the DISKIO packet.
//
// Left out: minor codes other than those the 9x disk services send answer error 1; the access flag
// is kept but not enforced; eject (49h) pushes out what was written but moves nothing, since
// neither a PC floppy drive nor a file can be ejected by the program and a card reader's medium is
// left to the user to take out.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/diskette_formats.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"
#include "platform/vwin32/vwin32.h"

namespace platform {
namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kDeviceParamsBytes = 296;
constexpr uint32_t kBpbBytes = 25;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | uint32_t{Le16(p + 2)} << 16; }
void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

// What DOS holds for a drive or a medium: the packed BPB, the cylinders and the device type.
struct DriveParams {
  uint8_t bpb[kBpbBytes] = {};
  uint16_t cylinders = 0;
  uint8_t deviceType = 7;

  uint32_t SectorsPerTrack() const { return Le16(bpb + 13); }
  uint32_t Heads() const { return Le16(bpb + 15); }
  uint32_t Total() const { return Le16(bpb + 8) != 0 ? Le16(bpb + 8) : Le32(bpb + 21); }
};

// A BPB that DOS could work with: 512-byte sectors and a track layout a BIOS can name.
bool UsableBpb(const uint8_t* bpb) {
  const uint32_t spt = Le16(bpb + 13), heads = Le16(bpb + 15);
  const uint32_t total = Le16(bpb + 8) != 0 ? Le16(bpb + 8) : Le32(bpb + 21);
  return Le16(bpb) == kSectorBytes && bpb[2] != 0 && spt >= 1 && spt <= 63 && heads >= 1 &&
         heads <= 255 && total != 0;
}

uint16_t CylindersOf(uint32_t total, uint32_t spt, uint32_t heads) {
  const uint64_t perCylinder = uint64_t{spt} * heads;
  const uint64_t cylinders = perCylinder ? (total + perCylinder - 1) / perCylinder : 0;
  return static_cast<uint16_t>(cylinders > 0xFFFF ? 0xFFFF : cylinders);
}

// The parameters of a drive made for `g`: a diskette drive's from the table of formats, a drive
// of larger media those of a FAT16 volume filling the medium.
DriveParams ParamsOfFormat(const MediumGeometry& g) {
  DriveParams p;
  uint8_t* b = p.bpb;
  PutLe16(b, kSectorBytes);
  PutLe16(b + 3, 1);
  b[5] = 2;
  PutLe16(b + 13, g.sectorsPerTrack);
  PutLe16(b + 15, g.heads);
  const DisketteFormat* f = g.diskette ? FindDisketteFormat(g.cylinders, g.heads, g.sectorsPerTrack) : nullptr;
  if (f != nullptr && f->geometryRow >= 0) {
    b[2] = f->sectorsPerCluster;
    PutLe16(b + 6, f->rootEntries);
    PutLe16(b + 8, f->cylinders * f->heads * f->sectorsPerTrack);
    b[10] = f->mediaDescriptor;
    PutLe16(b + 11, f->sectorsPerFat);
    p.cylinders = static_cast<uint16_t>(f->cylinders);
    p.deviceType = f->deviceType;
    return p;
  }
  const uint64_t sectors = g.bytes / kSectorBytes;
  const uint32_t total = sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
  b[2] = 8;
  PutLe16(b + 6, 512);
  if (total <= 0xFFFF) {
    PutLe16(b + 8, total);
  } else {
    PutLe32(b + 21, total);
  }
  b[10] = 0xF8;
  const uint32_t fatSectors = (total / 8 * 2 + kSectorBytes - 1) / kSectorBytes;
  PutLe16(b + 11, fatSectors > 0xFFFF ? 0xFFFF : fatSectors);
  p.cylinders = CylindersOf(total, g.sectorsPerTrack, g.heads);
  return p;
}

struct Drive {
  std::unique_ptr<Medium> medium;  // opened at the drive's first request
  // What the drive and its medium are, kept between transfers: sensing a diskette costs a read of
  // the drive. Looked at again after anything that may change them (a format, new parameters, an
  // unlock that let the medium go, a failed transfer).
  bool haveDrive = false;
  MediumGeometry drive;
  bool haveMedium = false;
  MediumGeometry sensed;
  int locks = 0;
  DriveParams defaults;
  DriveParams current;
};

class EmulatedVwin32 : public Vwin32Device {
 public:
  ~EmulatedVwin32() override {
    for (Drive& d : drives_)
      if (d.medium && d.locks > 0) d.medium->Unclaim();
  }

  bool DeviceIoControl(uint32_t code, DiocRegisters* r) override {
    if (r == nullptr) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    switch (code) {
      case kVwin32DiocDosIoctl: return DosIoctl(r);
      case kVwin32DiocDosInt13: return Int13(r);
      case kVwin32DiocDosDriveInfo: return DriveInfo(r);
      default:
        SetLastError(kErrorNotSupported);
        return false;
    }
  }

 private:
  // The drive of a letter index, its medium opened; null (with the last error) when there is none.
  Drive* DriveAt(uint32_t index) {
    if (index >= 26) {
      SetLastError(kErrorFileNotFound);
      return nullptr;
    }
    Drive& d = drives_[index];
    if (!d.medium) {
      d.medium = OpenMedium(static_cast<char>('A' + index));
      if (!d.medium) return nullptr;
      d.haveDrive = d.medium->DriveFormat(&d.drive);
      if (d.haveDrive) d.defaults = ParamsOfFormat(d.drive);
      d.current = d.defaults;
      Build(d);
    }
    return &d;
  }

  static bool DriveFormatOf(Drive& d, MediumGeometry* g) {
    if (!d.haveDrive) d.haveDrive = d.medium->DriveFormat(&d.drive);
    *g = d.drive;
    return d.haveDrive;
  }
  static bool SenseOf(Drive& d, MediumGeometry* g) {
    if (!d.haveMedium) d.haveMedium = d.medium->Sense(&d.sensed);
    *g = d.sensed;
    return d.haveMedium;
  }

  // Looks at the medium anew: its boot sector's BPB, or the drive's defaults.
  static bool Build(Drive& d) {
    d.haveMedium = false;
    d.current = d.defaults;
    uint8_t sector[kSectorBytes];
    uint32_t got = 0;
    if (!d.medium->Present()) return false;
    if (!d.medium->Read(0, sector, kSectorBytes, &got) || got != kSectorBytes) return false;
    if (sector[510] != 0x55 || sector[511] != 0xAA || !UsableBpb(sector + 11)) return true;
    std::memcpy(d.current.bpb, sector + 11, kBpbBytes);
    d.current.cylinders = CylindersOf(d.current.Total(), d.current.SectorsPerTrack(), d.current.Heads());
    return true;
  }

  static bool Fail(DiocRegisters* r, uint32_t dosError) {
    r->reg_EAX = (r->reg_EAX & 0xFFFF0000u) | dosError;
    r->reg_Flags |= kCarryFlag;
    return true;
  }
  static bool Done(DiocRegisters* r) {
    r->reg_Flags &= ~kCarryFlag;
    return true;
  }

  // int 21h 440Dh, category 08h.
  bool DosIoctl(DiocRegisters* r) {
    if ((r->reg_EAX & 0xFFFF) != 0x440D || ((r->reg_ECX >> 8) & 0xFF) != 0x08) return Fail(r, 1);
    const uint8_t minor = static_cast<uint8_t>(r->reg_ECX);
    const uint32_t number = r->reg_EBX & 0xFF;
    // Physical-volume locks name BIOS units (0 = A:); everything else 1-based drive numbers.
    const bool physical = minor == 0x4B || minor == 0x6B;
    if (physical ? number > 1 : (number == 0 || number > 26)) return Fail(r, 15);
    Drive* d = DriveAt(physical ? number : number - 1);
    if (d == nullptr) return Fail(r, DosErrorFrom(GetLastError(), false));
    switch (minor) {
      case 0x40: return SetParams(*d, r);
      case 0x42: return Format(*d, r);
      case 0x47:
        // The access flag is taken and not enforced: every medium here is open to the program.
        if (ResolveVwin32Address(r->reg_EDX, 2) == nullptr) return BadAddress();
        return Done(r);
      case 0x49:
        return d->medium->Flush() ? Done(r) : Fail(r, DosErrorFrom(GetLastError(), true));
      case 0x4A: case 0x4B:
        if (d->locks == 0 && !d->medium->Claim()) return Fail(r, DosErrorFrom(GetLastError(), false));
        ++d->locks;
        return Done(r);
      case 0x6A: case 0x6B:
        if (d->locks == 0) return Fail(r, 1);
        if (--d->locks == 0) {
          d->medium->Unclaim();
          d->haveMedium = false;
        }
        return Done(r);
      case 0x60: return GetParams(*d, r);
      default: return Fail(r, 1);
    }
  }

  bool GetParams(Drive& d, DiocRegisters* r) {
    uint8_t* block = static_cast<uint8_t*>(ResolveVwin32Address(r->reg_EDX, kDeviceParamsBytes));
    if (block == nullptr) return BadAddress();
    const bool medium = (block[0] & 1) != 0;
    if (medium && !Build(d)) return Fail(r, DosErrorFrom(GetLastError(), false));
    // A drive of larger media knows its parameters only from a medium in it.
    if (!medium && !d.haveDrive) {
      MediumGeometry g;
      if (!DriveFormatOf(d, &g)) return Fail(r, DosErrorFrom(GetLastError(), false));
      d.defaults = ParamsOfFormat(g);
    }
    const DriveParams& p = medium ? d.current : d.defaults;
    block[1] = p.deviceType;
    PutLe16(block + 2, 2);  // not fixed; change line supported
    PutLe16(block + 4, p.cylinders);
    std::memcpy(block + 7, p.bpb, kBpbBytes);
    return Done(r);
  }

  bool SetParams(Drive& d, DiocRegisters* r) {
    const uint8_t* block = static_cast<const uint8_t*>(ResolveVwin32Address(r->reg_EDX, kDeviceParamsBytes));
    if (block == nullptr) return BadAddress();
    if (!UsableBpb(block + 7)) return Fail(r, 87);
    DriveParams p;
    std::memcpy(p.bpb, block + 7, kBpbBytes);
    p.cylinders = Le16(block + 4);
    p.deviceType = block[1];
    if (p.cylinders == 0) return Fail(r, 87);
    ((block[0] & 1) != 0 ? d.current : d.defaults) = p;
    d.haveMedium = false;
    return Done(r);
  }

  bool Format(Drive& d, DiocRegisters* r) {
    const uint8_t* block = static_cast<const uint8_t*>(ResolveVwin32Address(r->reg_EDX, 5));
    if (block == nullptr) return BadAddress();
    const DriveParams& p = d.current;
    TrackLayout t;
    t.head = Le16(block + 1);
    t.cylinder = Le16(block + 3);
    t.cylinders = p.cylinders;
    t.heads = p.Heads();
    t.sectorsPerTrack = p.SectorsPerTrack();
    if (t.head >= t.heads || t.cylinder >= t.cylinders) return Fail(r, 87);
    // A diskette has all the cylinders of its format, however few an image names: a layout that is
    // no format of its own goes on the whole diskette of its track layout (40 cylinders for one
    // head or 40 named, else 80), as the other family picks its media type.
    MediumGeometry drive;
    if (DriveFormatOf(d, &drive) && drive.diskette &&
        FindDisketteFormat(t.cylinders, t.heads, t.sectorsPerTrack) == nullptr) {
      const DisketteFormat* f =
          FindDisketteFormat(t.heads == 1 || t.cylinders == 40 ? 40 : 80, t.heads, t.sectorsPerTrack);
      if (f != nullptr && f->cylinders > t.cylinders) t.cylinders = f->cylinders;
    }
    d.haveMedium = false;
    if (!d.medium->FormatTrack(t)) return Fail(r, DosErrorFrom(GetLastError(), true));
    return Done(r);
  }

  // int 13h.
  bool Int13(DiocRegisters* r) {
    const uint8_t function = static_cast<uint8_t>(r->reg_EAX >> 8);
    const uint32_t count = r->reg_EAX & 0xFF;
    const uint32_t unit = r->reg_EDX & 0xFF;
    auto fail = [r](uint8_t status) {
      r->reg_EAX = (r->reg_EAX & 0xFFFF0000u) | uint32_t{status} << 8;
      r->reg_Flags |= kCarryFlag;
      return true;
    };
    if (unit > 1) return fail(kBiosBadCommand);
    Drive* d = DriveAt(unit);
    if (d == nullptr) return fail(BiosStatusFrom(GetLastError()));
    MediumGeometry drive;
    if (!DriveFormatOf(*d, &drive)) return fail(BiosStatusFrom(GetLastError()));
    if (!drive.diskette) return fail(kBiosBadCommand);
    if (function == 0) {
      r->reg_EAX &= 0xFFFF0000u;
      return Done(r);
    }
    if (function < 2 || function > 4) return fail(kBiosBadCommand);

    const uint32_t cx = r->reg_ECX & 0xFFFF;
    const uint32_t sector = cx & 0x3F;
    const uint32_t cylinder = (cx >> 8) | ((cx & 0xC0) << 2);
    const uint32_t head = (r->reg_EDX >> 8) & 0xFF;
    if (count == 0 || sector == 0) return fail(kBiosBadCommand);
    MediumGeometry g;
    if (!SenseOf(*d, &g)) return fail(BiosStatusFrom(GetLastError()));
    if (cylinder >= g.cylinders || head >= g.heads || sector - 1 + count > g.sectorsPerTrack)
      return fail(kBiosSectorNotFound);
    const uint64_t offset =
        ((uint64_t{cylinder} * g.heads + head) * g.sectorsPerTrack + sector - 1) * kSectorBytes;
    const uint32_t bytes = count * kSectorBytes;
    if (const uint8_t status = Transfer(*d, function == 3, function == 4, offset, r->reg_EBX, bytes, true))
      return fail(status);
    r->reg_EAX = (r->reg_EAX & 0xFFFF0000u) | count;
    return Done(r);
  }

  // int 21h 7305h: absolute sectors through the DISKIO packet.
  bool DriveInfo(DiocRegisters* r) {
    if ((r->reg_EAX & 0xFFFF) != 0x7305) return Fail(r, 1);
    const uint32_t number = r->reg_EDX & 0xFF;
    if (number == 0 || number > 26) return Fail(r, 15);
    const bool write = (r->reg_ESI & 1) != 0;
    const uint8_t* packet = static_cast<const uint8_t*>(ResolveVwin32Address(r->reg_EBX, 10));
    if (packet == nullptr) return BadAddress();
    Drive* d = DriveAt(number - 1);
    if (d == nullptr) return Fail(r, DosErrorFrom(GetLastError(), write));
    const uint64_t start = Le32(packet);
    const uint32_t count = Le16(packet + 4);
    MediumGeometry g;
    if (!SenseOf(*d, &g)) return Fail(r, DosErrorFrom(GetLastError(), write));
    if ((start + count) * kSectorBytes > g.bytes) return Fail(r, 27);
    if (const uint8_t status =
            Transfer(*d, write, false, start * kSectorBytes, Le32(packet + 6), count * kSectorBytes, false)) {
      return Fail(r, status);
    }
    return Done(r);
  }

  // Reads, writes or verifies `bytes` at `offset`: 0, or the BIOS status (bios) or DOS error.
  uint8_t Transfer(Drive& d, bool write, bool verify, uint64_t offset, uint32_t address,
                   uint32_t bytes, bool bios) {
    std::vector<uint8_t> scratch;
    void* buffer = nullptr;
    if (verify) {
      scratch.resize(bytes);
      buffer = scratch.data();
    } else {
      buffer = ResolveVwin32Address(address, bytes);
      if (buffer == nullptr) return bios ? kBiosBadCommand : 87;
    }
    uint32_t moved = 0;
    const bool ok = write ? d.medium->Write(offset, buffer, bytes, &moved)
                          : d.medium->Read(offset, buffer, bytes, &moved);
    if (!ok || moved != bytes) d.haveMedium = false;
    if (!ok) {
      const uint32_t error = GetLastError();
      return bios ? BiosStatusFrom(error) : static_cast<uint8_t>(DosErrorFrom(error, write));
    }
    if (moved != bytes) return bios ? kBiosSectorNotFound : 27;
    return 0;
  }

  static bool BadAddress() {
    SetLastError(kErrorInvalidParameter);
    return false;
  }

  Drive drives_[26];
};

}  // namespace

Vwin32Device* OpenVwin32Device(const char* name) {
  static const char kName[] = "\\\\.\\vwin32";
  bool same = name != nullptr && std::strlen(name) == sizeof kName - 1;
  for (size_t i = 0; same && i < sizeof kName - 1; ++i)
    same = std::tolower(static_cast<unsigned char>(name[i])) == kName[i];
  if (!same) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  return new EmulatedVwin32();
}

void CloseVwin32Device(Vwin32Device* device) { delete device; }

}  // namespace platform
