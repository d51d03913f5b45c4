// The 9x disk services against a recording fake VWIN32 device: the register images and records they
// send, byte for byte, their retries and recovery, and the statuses they make of the answers.
#include <cstring>
#include <functional>
#include <vector>

#include "core/target_drive.h"
#include "disk/win9x/win9x_disk_services.h"
#include "tests/support/disk_test_support.h"
#include "core/le_bytes.h"
#include "platform/os/error_map.h"
#include "platform/vwin32/vwin32.h"

namespace keld::testing {
namespace {

using platform::DiocRegisters;

// One request as the device saw it, with the bytes of the records it named at that moment.
struct Request {
  uint32_t code = 0;
  DiocRegisters in;
  std::vector<uint8_t> record;  // the parameter record (DOS IOCTL) or the DISKIO packet
};

class FakeDevice : public platform::Vwin32Device {
 public:
  // Answers a request: edits the registers (carry, AX) and may fill buffers; false fails the call.
  std::function<bool(const Request&, DiocRegisters*)> answer = [](const Request&, DiocRegisters* r) {
    // By default every request succeeds: carry is cleared and the other registers are left
    // untouched.
    r->reg_Flags &= ~platform::kCarryFlag;
    return true;
  };
  // Every request in arrival order; tests clear it between cases.
  std::vector<Request> requests;

  bool DeviceIoControl(uint32_t code, DiocRegisters* r) override {
    // Registers are copied before `answer` runs, so `in` shows what the service sent, not what the
    // fake writes back.
    Request q{code, *r, {}};
    // Drive-info requests carry a 10-byte packet at EBX. All others are sized by the minor code in
    // CL, the low byte of ECX, and read at EDX; a size of 0 records no bytes.
    const uint32_t bytes = code == platform::kVwin32DiocDosDriveInfo ? 10 : RecordBytes(r->reg_ECX & 0xFF);
    if (bytes != 0) {
      // The bytes are copied now because the service takes its addresses back after the call. An
      // address that does not resolve leaves `record` empty.
      if (const uint8_t* p = static_cast<const uint8_t*>(platform::ResolveVwin32Address(
              code == platform::kVwin32DiocDosDriveInfo ? r->reg_EBX : r->reg_EDX, bytes)))
        q.record.assign(p, p + bytes);
    }
    requests.push_back(q);
    return answer(q, r);
  }

  // Fails a request by putting the value in EAX and setting carry. The services take only the low
  // 16 bits as the error, so 0xABCD0015 yields 0x15, that is 21.
  static void Fail(DiocRegisters* r, uint32_t ax) {
    r->reg_EAX = ax;
    r->reg_Flags |= platform::kCarryFlag;
  }

 private:
  // Record sizes for the minor codes the tests use: 296 for 0x40 and 0x60, 5 for 0x42, 2 for 0x47.
  // Any other minor records nothing.
  static uint32_t RecordBytes(uint32_t minor) {
    switch (minor) {
      case 0x40: case 0x60: return 296;
      case 0x42: return 5;
      case 0x47: return 2;
      default: return 0;
    }
  }
};

class Win9xServicesTest : public DiskRunTest {
 protected:
  // `isNtFamily` 0 and the handle pointing at `device_` route every service through the fake. The
  // 1.44 MB row supplies the image whose BPB the later tests expect.
  void SetUp() override {
    DiskRunTest::SetUp();
    gState.drive.isNtFamily = 0;
    gState.drive.vwin32Handle = &device_;
    UseTableImage(kRow1440K);
  }
  void TearDown() override {
    // Cleared before `device_` is destroyed with the fixture, so the global keeps no pointer to
    // it.
    gState.drive.vwin32Handle = nullptr;
    // Freed here, so a test that sets `bootBuffer` must leave it null or pointing at heap memory.
    std::free(gState.drive.bootBuffer);
    DiskRunTest::TearDown();
  }
  FakeDevice device_;
};

TEST_F(Win9xServicesTest, FormatRequestIsTriedThreeTimesWhileRefused) {
  const struct {
    int refusals;
    int32_t status;
    size_t requests;
  } cases[] = {{0, 0, 1}, {2, 0, 3}, {3, 19, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusals);
    device_.requests.clear();
    int refused = 0;
    device_.answer = [&](const Request&, DiocRegisters* r) {
      if (refused++ < c.refusals) FakeDevice::Fail(r, 19);
      else r->reg_Flags = 0;
      return true;
    };
    EXPECT_EQ(win9x::FormatTrack(1, 300), c.status);
    ASSERT_EQ(device_.requests.size(), c.requests);
    const Request& q = device_.requests[0];
    EXPECT_EQ(q.code, platform::kVwin32DiocDosIoctl);
    EXPECT_EQ(q.in.reg_EAX, 0x440Du);
    EXPECT_EQ(q.in.reg_EBX, 1u);  // A: is drive 1 for DOS
    EXPECT_EQ(q.in.reg_ECX, 0x0842u);
    EXPECT_EQ(q.in.reg_Flags, 1u);
    // The second argument, 300 (0x012C), appears little-endian at offsets 3 and 4 as 0x2C, 0x01.
    EXPECT_EQ(q.record, (std::vector<uint8_t>{0, 1, 0, 0x2C, 0x01}));
  }
}

TEST_F(Win9xServicesTest, RequestsOtherThanFormattingAreSentOnce) {
  device_.answer = [](const Request&, DiocRegisters* r) {
    FakeDevice::Fail(r, 0xABCD0015);  // the error is AX, the low half
    return true;
  };
  uint8_t access[2] = {0, 0xFF};
  // The access record {0, 0xFF} reaches the device unchanged. A single refusal is final: the call
  // returns 21 after one request.
  EXPECT_EQ(win9x::DosIoctlRecord(1, win9x::kIoctlSetAccessFlag, access, 2), 21);
  EXPECT_EQ(device_.requests.size(), 1u);
  EXPECT_EQ(device_.requests[0].record, (std::vector<uint8_t>{0, 0xFF}));
  device_.answer = [](const Request&, DiocRegisters*) { return false; };
  // When DeviceIoControl itself fails, the status is `kStatusRequestFailed` rather than a code
  // taken from AX.
  EXPECT_EQ(win9x::DosIoctl(1, win9x::kIoctlEject, 0), win9x::kStatusRequestFailed);
}

TEST_F(Win9xServicesTest, LocksNamePhysicalUnitsForDisketteDrivesAndLogicalOnesAbove) {
  const struct {
    const char* drive;
    uint32_t number, lockMinor, unlockMinor;
  } cases[] = {{"a:", 0, 0x4B, 0x6B}, {"b:", 1, 0x4B, 0x6B}, {"d:", 4, 0x4A, 0x6A}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    device_.requests.clear();
    win9x::LockVolume(c.drive);
    win9x::UnlockVolume(c.drive);
    ASSERT_EQ(device_.requests.size(), 4u);
    // Lock and unlock send two requests each. The lock's first request carries EDX 0 and its
    // second carries 4; both unlock requests carry 0.
    const uint32_t permissions[] = {0, 4, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(device_.requests[i].in.reg_EBX, c.number);
      EXPECT_EQ(device_.requests[i].in.reg_ECX, 0x0800 + (i < 2 ? c.lockMinor : c.unlockMinor));
      EXPECT_EQ(device_.requests[i].in.reg_EDX, permissions[i]);
    }
  }
}

TEST_F(Win9xServicesTest, DeviceParameterBlocksAreBuiltByteForByte) {
  uint8_t bpb[25];
  device_.answer = [](const Request&, DiocRegisters* r) {
    // Answers the get by writing a BPB into the 296-byte block at offset 7, which is where
    // GetDeviceParams copies its 25 bytes from.
    uint8_t* block = static_cast<uint8_t*>(platform::ResolveVwin32Address(r->reg_EDX, 296));
    std::memcpy(block + 7, kGeometryTable[2], 25);  // the drive answers with a 720 KB BPB
    r->reg_Flags = 0;
    return true;
  };
  EXPECT_EQ(win9x::GetDeviceParams(1, bpb), 0);
  EXPECT_EQ(std::memcmp(bpb, kGeometryTable[2], 25), 0);
  // The block GetDeviceParams sends has bytes 0 to 2 set to 1, 7, 2 and 80 at offset 4. It has 36
  // both at BPB offset 13 and at offset 38. From offset 40 it has 64 four-byte entries numbered 1
  // to 64, each with 2 in its last byte.
  std::vector<uint8_t> get(296, 0);
  get[0] = 1;
  get[1] = 7;
  get[2] = 2;
  get[4] = 80;
  get[7 + 13] = 36;
  get[38] = 36;
  for (int i = 0; i < 64; ++i) {
    get[40 + 4 * i] = static_cast<uint8_t>(i + 1);
    get[40 + 4 * i + 3] = 2;
  }
  EXPECT_EQ(device_.requests[0].in.reg_ECX, 0x0860u);
  EXPECT_EQ(device_.requests[0].record, get);

  // Setting: the image's BPB, cylinders and a track of 18 sectors; mode 0 sends 5, then 4.
  device_.requests.clear();
  device_.answer = [](const Request&, DiocRegisters* r) {
    r->reg_Flags = 0;
    return true;
  };
  // Filling with 0xCC shows which bytes SetDeviceParams writes and which it leaves alone, as
  // checked for entry 18 below.
  std::memset(gState.drive.deviceParams, 0xCC, sizeof gState.drive.deviceParams);
  std::memset(gState.drive.deviceParams + 38, 0, 2);
  EXPECT_EQ(win9x::SetDeviceParams(win9x::kSetBoth, gState.payload.bootParameters, false), 0);
  ASSERT_EQ(device_.requests.size(), 2u);
  const std::vector<uint8_t>& set = device_.requests[0].record;
  EXPECT_EQ(set[0], 5);
  EXPECT_EQ(device_.requests[1].record[0], 4);
  // Bytes 1 to 6 carry 7, 2, then 80 cylinders little-endian at offset 4.
  EXPECT_EQ(std::vector<uint8_t>(set.begin() + 1, set.begin() + 7), (std::vector<uint8_t>{7, 2, 0, 80, 0, 0}));
  EXPECT_EQ(std::memcmp(set.data() + 7, gState.payload.bootParameters, 25), 0);
  // The 16-bit count at offset 38 is the track's 18 sectors.
  EXPECT_EQ(std::vector<uint8_t>(set.begin() + 32, set.begin() + 40), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 18, 0}));
  // Entry 17, the eighteenth, is numbered 18 and has 2 in its last byte, like the get's entries.
  EXPECT_EQ(set[40 + 4 * 17], 18);
  EXPECT_EQ(set[40 + 4 * 17 + 3], 2);
  EXPECT_EQ(set[40 + 4 * 18], 0xCC);  // entries past the track's sectors are left alone
  // A successful set records that the driver's parameters were changed.
  EXPECT_EQ(gState.drive.paramsChanged, 1);

  const struct {
    int mode;
    std::vector<uint8_t> specialFunctions;
  } modes[] = {{win9x::kSetDefault, {4}}, {win9x::kSetMedium, {5}}};
  for (const auto& m : modes) {
    device_.requests.clear();
    win9x::SetDeviceParams(m.mode, gState.payload.bootParameters, false);
    ASSERT_EQ(device_.requests.size(), m.specialFunctions.size());
    EXPECT_EQ(device_.requests[0].record[0], m.specialFunctions[0]);
  }

  // Restoring takes the saved block, with the BPB given.
  std::memset(gState.drive.savedDeviceParams, 0, sizeof gState.drive.savedDeviceParams);
  gState.drive.savedDeviceParams[1] = 2;
  gState.drive.savedDeviceParams[38] = 9;
  device_.requests.clear();
  // With the last argument true, the block comes from `savedDeviceParams`: its byte 1 (2) and
  // count (9) pass through. Entries 0 to 8 are numbered 1 to 9 and entry 9 stays 0, while the BPB
  // at offset 7 is the one passed in.
  win9x::SetDeviceParams(win9x::kSetDefault, kGeometryTable[2], true);
  EXPECT_EQ(device_.requests[0].record[1], 2);
  EXPECT_EQ(device_.requests[0].record[38], 9);
  EXPECT_EQ(device_.requests[0].record[40 + 4 * 8], 9);
  EXPECT_EQ(device_.requests[0].record[40 + 4 * 9], 0);
  EXPECT_EQ(std::memcmp(device_.requests[0].record.data() + 7, kGeometryTable[2], 25), 0);
}

// Each failed attempt is followed by a reset, a verify of the first sector and, when that fails
// too, another reset.
TEST_F(Win9xServicesTest, BiosWriteToAProtectedDisketteReturns19AfterThreeAttempts) {
  // Every request fails with AH 3 except resets (AH 0). A reset fails with AX 0 but then has carry
  // cleared, so each write and verify fails and each reset succeeds.
  device_.answer = [](const Request&, DiocRegisters* r) {
    FakeDevice::Fail(r, (r->reg_EAX >> 8) == 0 ? 0 : 0x0300);
    if ((r->reg_EAX & 0xFF00) == 0) r->reg_Flags = 0;  // resets succeed
    return true;
  };
  uint8_t buffer[2 * 512] = {};
  // Three attempts, each of write, reset, verify and reset, give the 12 requests checked below.
  EXPECT_EQ(win9x::BiosDisk(win9x::kBiosWrite, buffer, 1, 1, 79, 3, 2), 19);
  ASSERT_EQ(device_.requests.size(), 12u);
  for (size_t attempt = 0; attempt < 3; ++attempt) {
    // The write carries the last argument, 2, in AL, cylinder 79 in CH and 3 in CL, and the two 1
    // arguments in DH and DL.
    const DiocRegisters& w = device_.requests[attempt * 4].in;
    EXPECT_EQ(w.reg_EAX, 0x0302u);
    EXPECT_EQ(w.reg_ECX, 79u * 256 + 3);
    EXPECT_EQ(w.reg_EDX, 0x0101u);
    EXPECT_EQ(w.reg_Flags, 1u);
    EXPECT_EQ(device_.requests[attempt * 4].code, platform::kVwin32DiocDosInt13);
    const DiocRegisters& reset = device_.requests[attempt * 4 + 1].in;
    EXPECT_EQ(reset.reg_EAX, 0u);
    EXPECT_EQ(reset.reg_ECX, 1u);
    EXPECT_EQ(reset.reg_EDX, 0x0101u);
    // The verify reuses the write's buffer address with CX 1 and DX 1: the first sector, with DH 0
    // and the same DL.
    const DiocRegisters& verify = device_.requests[attempt * 4 + 2].in;
    EXPECT_EQ(verify.reg_EAX, 0x0401u);
    EXPECT_EQ(verify.reg_EBX, w.reg_EBX);
    EXPECT_EQ(verify.reg_ECX, 1u);
    EXPECT_EQ(verify.reg_EDX, 1u);
    EXPECT_EQ(device_.requests[attempt * 4 + 3].in.reg_EAX, 0u);
  }
}

TEST_F(Win9xServicesTest, BiosStatusesAreMappedAfterTheLastAttempt) {
  const struct {
    uint32_t ah;
    int32_t status;
  } cases[] = {{0x80, 21}, {0x03, 19}, {0x0A, 27}, {0x04, 4}, {0x01, 1}};
  uint8_t buffer[512];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ah);
    device_.answer = [&](const Request&, DiocRegisters* r) {
      // Only reads (AH 2) fail; resets and verifies succeed, so every attempt runs through.
      if ((r->reg_EAX >> 8) == 2) FakeDevice::Fail(r, c.ah << 8);
      else r->reg_Flags = 0;
      return true;
    };
    EXPECT_EQ(win9x::BiosDisk(win9x::kBiosRead, buffer, 0, 0, 0, 1, 1), c.status);
  }
  int calls = 0;
  device_.answer = [&](const Request&, DiocRegisters* r) {
    // Only the very first request fails; the reset, verify and retried read that follow all
    // succeed.
    if (calls++ == 0) FakeDevice::Fail(r, 0x8000);
    else r->reg_Flags = 0;
    return true;
  };
  EXPECT_EQ(win9x::BiosDisk(win9x::kBiosRead, buffer, 0, 0, 0, 1, 1), 0);  // the second attempt worked
  device_.answer = [](const Request&, DiocRegisters*) { return false; };
  // A failed DeviceIoControl yields `kStatusRequestFailed` rather than a BIOS status.
  EXPECT_EQ(win9x::BiosDisk(win9x::kBiosRead, buffer, 0, 0, 0, 1, 1), win9x::kStatusRequestFailed);
}

TEST_F(Win9xServicesTest, AbsoluteSectorRequestsCarryTheFullStartSector) {
  const struct {
    uint16_t heads, sectorsPerTrack, cylinder, head, index;
    uint32_t start;
  } cases[] = {
      {2, 18, 1, 1, 2, 56},
      {2, 18, 0, 0, 0, 0},
      {64, 32, 40, 3, 5, (40u * 64 + 3) * 32 + 5},  // 82,024: past 16 bits
  };
  uint8_t buffer[2 * 512] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    gState.parser.geometry.heads = c.heads;
    gState.parser.geometry.sectorsPerTrack = c.sectorsPerTrack;
    // StartSector is (cylinder × heads + head) × sectorsPerTrack + index. For the first case that
    // is (1 × 2 + 1) × 18 + 2 = 56.
    EXPECT_EQ(win9x::StartSector(c.head, c.cylinder, c.index), c.start);
    device_.requests.clear();
    EXPECT_EQ(win9x::AbsWrite(3, buffer, c.head, c.cylinder, c.index, 2, gState.drive.diskIoPacket), 0);
    ASSERT_EQ(device_.requests.size(), 1u);
    const Request& q = device_.requests[0];
    // Absolute requests use the drive-info code with AX 0x7305, ECX 0xFFFFFFFF, the drive number
    // in EDX and 0x6001 in ESI for a write. The read test below sees ESI 0.
    EXPECT_EQ(q.code, platform::kVwin32DiocDosDriveInfo);
    EXPECT_EQ(q.in.reg_EAX, 0x7305u);
    EXPECT_EQ(q.in.reg_ECX, 0xFFFFFFFFu);
    EXPECT_EQ(q.in.reg_EDX, 3u);
    EXPECT_EQ(q.in.reg_ESI, 0x6001u);
    // The packet holds the start as 32 bits at offset 0, the count as 16 bits at offset 4 and the
    // buffer address at offset 6. So the third case's start, above 65,535, arrives whole.
    EXPECT_EQ(ReadLe32(q.record.data()), c.start);
    EXPECT_EQ(ReadLe16(q.record.data() + 4), 2);
    EXPECT_EQ(platform::ResolveVwin32Address(ReadLe32(q.record.data() + 6), 1024), nullptr);  // taken back
  }
  device_.answer = [](const Request&, DiocRegisters* r) {
    FakeDevice::Fail(r, 19);
    return true;
  };
  // A refusal returns AX, here 19.
  EXPECT_EQ(win9x::AbsWrite(1, buffer, 0, 0, 0, 1, gState.drive.diskIoPacket), 19);
  device_.answer = [](const Request&, DiocRegisters*) {
    platform::SetLastError(87);
    return false;
  };
  // When DeviceIoControl fails, AbsWrite returns the last error, 87, where BiosDisk returns
  // `kStatusRequestFailed`.
  EXPECT_EQ(win9x::AbsWrite(1, buffer, 0, 0, 0, 1, gState.drive.diskIoPacket), 87);
}

// A read that the service reports done but that moved nothing is caught by the sentinel; a sector
// that really starts with the sentinel passes, because the second pass plants another pattern.
TEST_F(Win9xServicesTest, ReadThatLeavesTheBufferUntouchedReturns16384) {
  const uint8_t sentinel[8] = {0x01, 0xED, 0x04, 0x6F, 0x06, 0x1B, 0x08, 0x33};
  const struct {
    const char* name;
    bool delivers;
    int32_t status;
  } cases[] = {{"nothing delivered", false, win9x::kStatusNothingRead}, {"sentinel on the sector", true, 0}};
  uint8_t buffer[512];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_.requests.clear();
    device_.answer = [&](const Request& q, DiocRegisters* r) {
      if (c.delivers) {
        // The fake writes the sentinel into the service's buffer on both passes, finding the
        // buffer through the packet's address at offset 6.
        uint8_t* data = static_cast<uint8_t*>(platform::ResolveVwin32Address(ReadLe32(q.record.data() + 6), 512));
        std::memcpy(data, sentinel, 8);
      }
      r->reg_Flags = 0;
      return true;
    };
    EXPECT_EQ(win9x::AbsRead(1, buffer, 0, 0, 0, 1, gState.drive.diskIoPacket), c.status);
    // Every read here makes two passes, the first with ESI 0.
    EXPECT_EQ(device_.requests.size(), 2u);
    EXPECT_EQ(device_.requests[0].in.reg_ESI, 0u);
  }
}

TEST_F(Win9xServicesTest, BootSectorsAreBuiltAndChecked) {
  uint8_t boot[1024];
  // A stack buffer, so it must be nulled before TearDown frees `bootBuffer`.
  gState.drive.bootBuffer = boot;
  win9x::BuildBootSector();
  // The expected sector pair: a jump at 0 to 2, the image's BPB at 11, 0x55 0xAA at 510, and F0 FF
  // FF opening the second sector. Every other byte is 0.
  std::vector<uint8_t> expected(1024, 0);
  expected[0] = 0xEB;
  expected[1] = 0x44;
  expected[2] = 0x90;
  std::memcpy(expected.data() + 11, gState.payload.bootParameters, 25);
  expected[510] = 0x55;
  expected[511] = 0xAA;
  expected[512] = 0xF0;
  expected[513] = 0xFF;
  expected[514] = 0xFF;
  EXPECT_EQ(std::vector<uint8_t>(boot, boot + 1024), expected);
  // For the 1.44 MB image the check yields its 2880 sectors.
  EXPECT_EQ(win9x::CheckBootSector(), 2880u);

  // Each case patches one 16-bit field of a fresh boot sector. A missing signature, 1024-byte
  // sectors, no heads or a 16-bit total of 0 give 0. A total of 1440 passes, and 2916 (81 × 36)
  // passes only with `kLargeMediumFlag` set.
  const struct {
    const char* name;
    size_t offset;
    uint16_t value;
    int32_t largeMedium;
    uint32_t sectors;
  } cases[] = {
      {"no signature", 510, 0, 0, 0},
      {"1024-byte sectors", 11, 1024, 0, 0},
      {"40 cylinders", 19, 1440, 0, 1440},
      {"81 cylinders", 19, 2916, 0, 0},
      {"81 cylinders, large medium", 19, 2916, kLargeMediumFlag, 2916},
      {"no heads", 26, 0, 0, 0},
      {"no 16-bit total", 19, 0, 0, 0},
      {"no 16-bit total, large medium", 19, 0, kLargeMediumFlag, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    win9x::BuildBootSector();
    WriteLe16(boot + c.offset, c.value);
    gState.drive.largeMedium = c.largeMedium;
    EXPECT_EQ(win9x::CheckBootSector(), c.sectors);
  }
  gState.drive.largeMedium = 0;
  // Nulled so TearDown does not free the stack array.
  gState.drive.bootBuffer = nullptr;
}

// The diskette's boot sector names a 720 KB format while the image is 1.44 MB: format while copying.
TEST_F(Win9xServicesTest, SevenTwentyBootSectorAgainstA144ImageSetsForceFormat) {
  // Heap memory, because TearDown frees it.
  gState.drive.bootBuffer = static_cast<uint8_t*>(std::calloc(1024, 1));
  device_.answer = [](const Request& q, DiocRegisters* r) {
    // Only BIOS reads (AH 2) get the prepared sector, a 720 KB BPB at offset 11 with the 0x55 0xAA
    // signature; every other request simply succeeds.
    if (q.code == platform::kVwin32DiocDosInt13 && (r->reg_EAX >> 8) == 2) {
      uint8_t* data = static_cast<uint8_t*>(platform::ResolveVwin32Address(r->reg_EBX, 512));
      std::memset(data, 0, 512);
      std::memcpy(data + 11, kGeometryTable[2], 25);
      data[510] = 0x55;
      data[511] = 0xAA;
    }
    r->reg_Flags = 0;
    return true;
  };
  ::testing::internal::CaptureStderr();
  // The mismatch still lets InitTrackWriter return 0. It sets `forceFormat` and prints message 55
  // to stderr.
  EXPECT_EQ(InitTrackWriter(), 0);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(gState.drive.forceFormat, 1);
  EXPECT_NE(shown.find(Msg(55)), std::string::npos);
  // The image's layout goes to the driver before any track is formatted.
  const Request& last = device_.requests.back();
  // The last request sets parameters with minor 0x40, special-functions byte 5 and the image's BPB
  // at offset 7.
  EXPECT_EQ(last.in.reg_ECX, 0x0840u);
  EXPECT_EQ(last.record[0], 5);
  EXPECT_EQ(std::memcmp(last.record.data() + 7, gState.payload.bootParameters, 25), 0);
}

}  // namespace
}  // namespace keld::testing
