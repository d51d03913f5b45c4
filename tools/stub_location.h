// Where keldpack finds the keld program it copies in front of a payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/target_system.h"

namespace keldpack {

// The keld installed for this keldpack (PREFIX/lib/keld/keld beside PREFIX/bin/keldpack), or the
// keld beside it in a build tree (keld.exe for Windows); an empty text with the reason in `error`
// when there is none.
std::string DefaultStubPath(std::string* error, TargetSystem system = TargetSystem::kLinux);

// How the keld program `stub` was built, as it records it: "release", "debug" or "sanitizer"; empty
// when it does not say (an older or foreign program).
std::string StubBuildKind(const std::vector<uint8_t>& stub);

}  // namespace keldpack
