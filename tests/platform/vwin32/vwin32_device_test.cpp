// The emulated VWIN32 device on virtual floppies: what DOS and the BIOS answer for each kind of
// medium and request, the drive's parameters, and the address table that stands for 32-bit buffer
// addresses.
#include <sys/stat.h>

#include <memory>

#include "tests/support/disk_test_support.h"
#include "platform/vwin32/vwin32.h"

namespace keld::testing {
namespace {

using platform::DiocRegisters;

class Vwin32DeviceTest : public DiskRunTest {
 protected:
  void SetUp() override {
    DiskRunTest::SetUp();
    device_.reset(platform::OpenVwin32Device("\\\\.\\VWIN32"));
    ASSERT_NE(device_, nullptr);
    buffer_.assign(18 * 512, 0);
    address_ = platform::MapVwin32Buffer(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
  }
  void TearDown() override {
    platform::UnmapVwin32Buffer(address_);
    device_.reset();
    DiskRunTest::TearDown();
  }
  // An int 13h request: returns AH, with the carry.
  uint32_t Bios(uint32_t ax, uint32_t cx, uint32_t dx, bool* carry) {
    DiocRegisters r;
    r.reg_EAX = ax;
    r.reg_EBX = address_;
    r.reg_ECX = cx;
    r.reg_EDX = dx;
    r.reg_Flags = 1;
    EXPECT_TRUE(device_->DeviceIoControl(platform::kVwin32DiocDosInt13, &r));
    *carry = (r.reg_Flags & 1) != 0;
    return (r.reg_EAX >> 8) & 0xFF;
  }
  // An absolute sector request on A:: returns AX when the carry is set, else 0.
  uint32_t Dos(uint32_t start, uint16_t count, bool write) {
    uint8_t packet[10];
    WriteLe32(packet, start);
    WriteLe16(packet + 4, count);
    WriteLe32(packet + 6, address_);
    const uint32_t packetAddress = platform::MapVwin32Buffer(packet, sizeof packet);
    DiocRegisters r;
    r.reg_EAX = 0x7305;
    r.reg_EBX = packetAddress;
    r.reg_ECX = 0xFFFFFFFF;
    r.reg_EDX = 1;
    r.reg_ESI = write ? 0x6001 : 0;
    r.reg_Flags = 1;
    EXPECT_TRUE(device_->DeviceIoControl(platform::kVwin32DiocDosDriveInfo, &r));
    platform::UnmapVwin32Buffer(packetAddress);
    return (r.reg_Flags & 1) ? (r.reg_EAX & 0xFFFF) : 0;
  }
  // The total sector count of the parameters that get device parameters answers.
  uint32_t ParamsTotal(uint8_t specialFunction) {
    uint8_t block[296] = {specialFunction};
    const uint32_t blockAddress = platform::MapVwin32Buffer(block, sizeof block);
    DiocRegisters r;
    r.reg_EAX = 0x440D;
    r.reg_EBX = 1;
    r.reg_ECX = 0x0860;
    r.reg_EDX = blockAddress;
    r.reg_Flags = 1;
    EXPECT_TRUE(device_->DeviceIoControl(platform::kVwin32DiocDosIoctl, &r));
    platform::UnmapVwin32Buffer(blockAddress);
    return ReadLe16(block + 7 + 8) != 0 ? ReadLe16(block + 7 + 8) : ReadLe32(block + 7 + 21);
  }

  std::unique_ptr<platform::Vwin32Device> device_;
  std::vector<uint8_t> buffer_;
  uint32_t address_ = 0;
};

TEST_F(Vwin32DeviceTest, OnlyItsOwnNameOpensIt) {
  EXPECT_EQ(platform::OpenVwin32Device("\\\\.\\a:"), nullptr);
  EXPECT_EQ(platform::OpenVwin32Device("vwin32"), nullptr);
  EXPECT_EQ(platform::OpenVwin32Device(nullptr), nullptr);
}

TEST_F(Vwin32DeviceTest, BiosAnswersByMediumAndRequest) {
  const struct {
    const char* name;
    int64_t floppyBytes;  // -1: no file (an empty drive)
    bool readOnly;
    uint32_t ax, cx, dx;
    uint32_t ah;
  } cases[] = {
      {"read of a 1.44 MB track", 1474560, false, 0x0212, 0x4F01, 0x0100, 0},
      {"write", 1474560, false, 0x0301, 0x0001, 0x0000, 0},
      {"sector 0 does not exist", 1474560, false, 0x0301, 0x0000, 0x0000, 0x01},
      {"past the end of the track", 1474560, false, 0x0202, 0x0012, 0x0000, 0x04},
      {"past the last cylinder", 1474560, false, 0x0201, 0x5001, 0x0000, 0x04},
      {"sector 10 of a 720 KB track", 737280, false, 0x0201, 0x000A, 0x0000, 0x04},
      {"write-protected", 1474560, true, 0x0301, 0x0001, 0x0000, 0x03},
      {"empty drive", -1, false, 0x0201, 0x0001, 0x0000, 0x80},
      {"unformatted", 0, false, 0x0201, 0x0001, 0x0000, 0x04},
      {"drive unit 2", 1474560, false, 0x0201, 0x0001, 0x0002, 0x01},
      {"a larger medium", 8 << 20, false, 0x0201, 0x0001, 0x0000, 0x01},
      {"unknown function", 1474560, false, 0x0801, 0x0001, 0x0000, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_.reset();
    std::remove(floppy_.c_str());
    if (c.floppyBytes >= 0) MakeFloppy(static_cast<size_t>(c.floppyBytes), 0x5A);
    if (c.readOnly) chmod(floppy_.c_str(), 0444);
    device_.reset(platform::OpenVwin32Device("\\\\.\\vwin32"));
    bool carry = false;
    EXPECT_EQ(Bios(c.ax, c.cx, c.dx, &carry), c.ah);
    EXPECT_EQ(carry, c.ah != 0);
  }
}

TEST_F(Vwin32DeviceTest, DosAnswersByMediumAndRequest) {
  const struct {
    const char* name;
    int64_t floppyBytes;
    bool readOnly, write;
    uint32_t start;
    uint16_t count;
    uint32_t error;
  } cases[] = {
      {"read", 1474560, false, false, 2862, 18, 0},
      {"write", 1474560, false, true, 0, 18, 0},
      {"past the end", 1474560, false, false, 2870, 18, 27},
      {"write-protected", 1474560, true, true, 0, 1, 19},
      {"empty drive", -1, false, true, 0, 1, 21},
      {"unformatted", 0, false, false, 0, 1, 26},
      {"beyond 16 bits on a large medium", 40 << 20, false, true, 70000, 18, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_.reset();
    std::remove(floppy_.c_str());
    if (c.floppyBytes >= 0) MakeFloppy(0);
    if (c.floppyBytes > 0) {
      ASSERT_EQ(truncate(floppy_.c_str(), c.floppyBytes), 0);
    }
    if (c.readOnly) chmod(floppy_.c_str(), 0444);
    device_.reset(platform::OpenVwin32Device("\\\\.\\vwin32"));
    std::fill(buffer_.begin(), buffer_.end(), 0xC3);
    EXPECT_EQ(Dos(c.start, c.count, c.write), c.error);
    if (c.error == 0 && c.write) {
      std::ifstream disk(floppy_, std::ios::binary);
      char around[2] = {};
      disk.seekg(static_cast<std::streamoff>(uint64_t{c.start} * 512 + uint64_t{c.count} * 512 - 1));
      disk.read(around, 2);
      EXPECT_EQ(static_cast<uint8_t>(around[0]), 0xC3);  // the last byte written
      EXPECT_EQ(around[1], 0);                            // and the one after it, untouched
    }
  }
}

// The medium's parameters (special function 1) are those DOS builds from its boot sector, the drive
// type's when it names none; the default ones (special function 0) are the drive type's whatever
// the medium says.
TEST_F(Vwin32DeviceTest, MediumParametersFollowTheBootSectorDefaultOnesTheDriveType) {
  std::vector<uint8_t> floppy(737280, 0);
  std::memcpy(floppy.data() + 11, kGeometryTable[kRow720K], kBootParameterBytes);
  floppy[510] = 0x55;
  floppy[511] = 0xAA;
  WriteFile(floppy_, floppy);
  device_.reset(platform::OpenVwin32Device("\\\\.\\vwin32"));
  EXPECT_EQ(ParamsTotal(0), 2880u);  // a 720 KB diskette sits in a 1.44 MB drive
  EXPECT_EQ(ParamsTotal(1), 1440u);
  floppy[510] = 0;
  WriteFile(floppy_, floppy);
  EXPECT_EQ(ParamsTotal(1), 2880u);  // a wiped boot sector names nothing: the drive type's
  EXPECT_EQ(ParamsTotal(0), 2880u);

  const struct {
    const char* name;
    int64_t bytes;
    uint32_t total;
  } drives[] = {{"empty file", 0, 2880},    {"empty drive", -1, 2880}, {"2.88 MB", 2949120, 5760},
                {"360 KB", 368640, 720},     {"1.2 MB", 1228800, 2400}, {"a larger medium", 40 << 20, 81920}};
  for (const auto& d : drives) {
    SCOPED_TRACE(d.name);
    std::remove(floppy_.c_str());
    if (d.bytes >= 0) MakeFloppy(static_cast<size_t>(d.bytes), 0);
    device_.reset(platform::OpenVwin32Device("\\\\.\\vwin32"));
    EXPECT_EQ(ParamsTotal(0), d.total);
  }
}

// Setting the medium's parameters changes the layout that formatting lays down.
TEST_F(Vwin32DeviceTest, FormatFollowsTheParametersSet) {
  MakeFloppy(737280, 0);
  uint8_t block[296] = {5, 7, 2, 0, 80, 0, 0};
  std::memcpy(block + 7, kGeometryTable[kRow1440K], kBootParameterBytes);
  const uint32_t blockAddress = platform::MapVwin32Buffer(block, sizeof block);
  uint8_t format[5] = {0, 1, 0, 79, 0};
  const uint32_t formatAddress = platform::MapVwin32Buffer(format, sizeof format);
  const struct {
    uint32_t cx, dx;
  } requests[] = {{0x0840, blockAddress}, {0x0842, formatAddress}};
  for (const auto& q : requests) {
    DiocRegisters r;
    r.reg_EAX = 0x440D;
    r.reg_EBX = 1;
    r.reg_ECX = q.cx;
    r.reg_EDX = q.dx;
    r.reg_Flags = 1;
    EXPECT_TRUE(device_->DeviceIoControl(platform::kVwin32DiocDosIoctl, &r));
    EXPECT_EQ(r.reg_Flags & 1, 0u);
  }
  platform::UnmapVwin32Buffer(blockAddress);
  platform::UnmapVwin32Buffer(formatAddress);
  const std::vector<uint8_t> disk = ReadFile(floppy_);
  ASSERT_EQ(disk.size(), 1474560u);
  EXPECT_EQ(disk[1474560 - 9216 - 1], 0);
  EXPECT_EQ(disk[1474560 - 9216], 0xF6);
}

// A request that names more bytes than its buffer holds, or no buffer at all, is not carried out.
TEST_F(Vwin32DeviceTest, AddressesResolveOnlyInsideTheirBuffers) {
  EXPECT_EQ(platform::ResolveVwin32Address(address_, 18 * 512), buffer_.data());
  EXPECT_EQ(platform::ResolveVwin32Address(address_ + 512, 17 * 512), buffer_.data() + 512);
  EXPECT_EQ(platform::ResolveVwin32Address(address_ + 512, 18 * 512), nullptr);
  EXPECT_EQ(platform::ResolveVwin32Address(0x1234, 1), nullptr);
  EXPECT_EQ(platform::MapVwin32Buffer(nullptr, 16), 0u);

  MakeFloppy(1474560, 0);
  DiocRegisters r;
  r.reg_EAX = 0x0212;  // a whole track into the last 17 sectors of the buffer
  r.reg_EBX = address_ + 512;
  r.reg_ECX = 0x0001;
  r.reg_Flags = 1;
  EXPECT_TRUE(device_->DeviceIoControl(platform::kVwin32DiocDosInt13, &r));
  EXPECT_EQ(r.reg_Flags & 1, 1u);
  EXPECT_EQ(r.reg_EAX >> 8, 0x01u);
  r.reg_EAX = 0x440D;
  r.reg_EBX = 1;
  r.reg_ECX = 0x0860;
  r.reg_EDX = address_ + 18 * 512 - 100;  // a parameter block that would run past the buffer
  EXPECT_FALSE(device_->DeviceIoControl(platform::kVwin32DiocDosIoctl, &r));
  EXPECT_FALSE(device_->DeviceIoControl(99, &r));
}

}  // namespace
}  // namespace keld::testing
