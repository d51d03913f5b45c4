// Which system a self-restoring file's program is for, from its header, and which one a pack
// chooses from the output's name.
#include "tools/target_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace keldpack {
namespace {

// A DOS header whose e_lfanew points at a PE signature and a COFF header for `machine`.
std::vector<uint8_t> PeHeader(uint32_t lfanew, uint16_t machine, size_t size = 0x100) {
  // Zero-filled, 0x100 bytes by default, and starting with the MZ mark.
  std::vector<uint8_t> data(size, 0);
  data[0] = 'M';
  data[1] = 'Z';
  // e_lfanew is stored little-endian at offset 0x3C.
  for (int k = 0; k < 4; ++k) data[0x3C + k] = static_cast<uint8_t>(lfanew >> (8 * k));
  // The signature and machine are written only when lfanew + 6 fits: 0xFC + 6 = 0x102 passes
  // 0x100, so that case holds MZ and an offset but no PE signature.
  if (lfanew + 6 <= size) {
    data[lfanew] = 'P';
    data[lfanew + 1] = 'E';
    // The COFF machine field follows the four signature bytes, little-endian.
    data[lfanew + 4] = static_cast<uint8_t>(machine);
    data[lfanew + 5] = static_cast<uint8_t>(machine >> 8);
  }
  return data;
}

TEST(TargetSystem, ProgramHeaders) {
  // The ELF magic followed by the class, data encoding and version bytes.
  const std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    TargetSystem expected;
  } cases[] = {
      {"ELF", elf, TargetSystem::kLinux},
      {"PE for x86-64", PeHeader(0x80, 0x8664), TargetSystem::kWindows},
      {"PE for i386 (a 32-bit program is not keld.exe)", PeHeader(0x80, 0x014C), TargetSystem::kUnknown},
      {"MZ whose e_lfanew points past the end", PeHeader(0x400, 0x8664), TargetSystem::kUnknown},
      {"MZ whose PE header is cut short", PeHeader(0xFC, 0x8664), TargetSystem::kUnknown},
      {"MZ without a PE signature (a DOS program)", std::vector<uint8_t>(0x100, 0), TargetSystem::kUnknown},
      {"too short for any header", {'M', 'Z'}, TargetSystem::kUnknown},
      {"empty", {}, TargetSystem::kUnknown},
  };
  // SystemOfProgram takes a pointer and a length; the empty case passes an empty vector's data
  // with size 0.
  for (const auto& c : cases) {
    EXPECT_EQ(SystemOfProgram(c.data.data(), c.data.size()), c.expected) << c.what;
  }
}

TEST(TargetSystem, OutputNameAndWords) {
  const struct {
    const char* output;
    TargetSystem expected;
  } names[] = {{"disk.exe", TargetSystem::kWindows}, {"DISK.EXE", TargetSystem::kWindows},
               {"dir.exe/disk", TargetSystem::kLinux}, {"disk.keld", TargetSystem::kLinux},
               {"exe", TargetSystem::kLinux},          {"-", TargetSystem::kLinux}};
  // Only an .exe ending on the last path part, in any case, picks Windows; a bare exe, a folder
  // named .exe and standard output '-' pick Linux.
  for (const auto& n : names) EXPECT_EQ(SystemForOutput(n.output), n.expected) << n.output;
  // Names are matched without regard to case, and an unknown name gives kUnknown.
  EXPECT_EQ(ParseSystem("Windows"), TargetSystem::kWindows);
  EXPECT_EQ(ParseSystem("linux"), TargetSystem::kLinux);
  EXPECT_EQ(ParseSystem("win32"), TargetSystem::kUnknown);
  // The program file name that goes with each system.
  EXPECT_STREQ(StubFileName(TargetSystem::kWindows), "keld.exe");
  EXPECT_STREQ(StubFileName(TargetSystem::kLinux), "keld");
}

}  // namespace
}  // namespace keldpack
