// Telling the two programs apart by their headers: ELF's magic, or DOS's "MZ" whose e_lfanew
// points at a "PE\0\0" signature and a COFF header for x86-64.
#include "tools/target_system.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace keldpack {
namespace {

// Reads four little-endian bytes; the caller must make sure all four lie inside the buffer.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The COFF machine field's value for x86-64.
constexpr uint16_t kMachineAmd64 = 0x8664;

}  // namespace

const char* SystemName(TargetSystem system) {
  switch (system) {
    case TargetSystem::kLinux: return "linux";
    case TargetSystem::kWindows: return "windows";
    case TargetSystem::kUnknown: break;
  }
  return "unknown";
}

TargetSystem ParseSystem(const std::string& word) {
  std::string lower = word;
  // Each char goes through unsigned char, since std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "linux") return TargetSystem::kLinux;
  if (lower == "windows") return TargetSystem::kWindows;
  return TargetSystem::kUnknown;
}

TargetSystem SystemForOutput(const std::string& output) {
  // Names shorter than four characters are always Linux; "A.EXE" gives Windows.
  if (output.size() >= 4) {
    std::string end = output.substr(output.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (end == ".exe") return TargetSystem::kWindows;
  }
  return TargetSystem::kLinux;
}

TargetSystem SystemOfProgram(const uint8_t* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "\x7f" "ELF", 4) == 0) return TargetSystem::kLinux;
  // 0x40 bytes covers the DOS header, whose last four bytes at 0x3C hold e_lfanew.
  if (size < 0x40 || data[0] != 'M' || data[1] != 'Z') return TargetSystem::kUnknown;
  const uint32_t pe = Le32(data + 0x3C);
  // Checking pe > size first keeps the subtraction from wrapping; six bytes are the signature plus
  // the two-byte machine field.
  if (pe > size || size - pe < 6 || std::memcmp(data + pe, "PE\0\0", 4) != 0) return TargetSystem::kUnknown;
  const uint16_t machine = static_cast<uint16_t>(data[pe + 4] | data[pe + 5] << 8);
  return machine == kMachineAmd64 ? TargetSystem::kWindows : TargetSystem::kUnknown;
}

TargetSystem SystemOfFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return TargetSystem::kUnknown;
  // Only the first 4 KiB are read, so a PE header lying further in gives kUnknown; n is smaller
  // for a shorter file.
  std::vector<uint8_t> head(4096);
  const size_t n = std::fread(head.data(), 1, head.size(), in);
  std::fclose(in);
  return SystemOfProgram(head.data(), n);
}

const char* SystemDescription(TargetSystem system) {
  switch (system) {
    case TargetSystem::kLinux: return "Linux (keld)";
    case TargetSystem::kWindows: return "Windows (keld.exe)";
    case TargetSystem::kUnknown: break;
  }
  return "unknown";
}

// Every value other than kWindows, kUnknown included, gives "keld".
const char* StubFileName(TargetSystem system) { return system == TargetSystem::kWindows ? "keld.exe" : "keld"; }

}  // namespace keldpack
