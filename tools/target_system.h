// The system a self-restoring file runs on: the program in front of its payload is either the
// Linux keld (an ELF program) or keld.exe (a PE program for 64-bit Windows). The payload behind
// either is the same, and so is the password table: both derive from the program's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keldpack {

enum class TargetSystem { kUnknown, kLinux, kWindows };

// "linux", "windows" ("unknown" for kUnknown): the words of --system and of info's reports.
const char* SystemName(TargetSystem system);
// The word of --system, in either case; kUnknown for any other.
TargetSystem ParseSystem(const std::string& word);
// What an output named so is for when --system does not say: Windows for a name ending in .exe
// (in either case), Linux otherwise.
TargetSystem SystemForOutput(const std::string& output);
// The system of the program at the start of a file, from its header; kUnknown when it is neither.
TargetSystem SystemOfProgram(const uint8_t* data, size_t size);
// The system of the program a file starts with (reads its first 4 KiB); kUnknown when the file
// cannot be read or holds neither program.
TargetSystem SystemOfFile(const std::string& path);
// "Linux (keld)", "Windows (keld.exe)": for reports read by people.
const char* SystemDescription(TargetSystem system);
// The stub's file name: "keld" or "keld.exe".
const char* StubFileName(TargetSystem system);

}  // namespace keldpack
