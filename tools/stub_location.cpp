// The default stub: keld beside keldpack in the build tree, or in the library folder of the
// prefix both were installed into; found relative to keldpack itself, so any prefix works.
#include "tools/stub_location.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/program_version.h"
#include "platform/os/file_io.h"
#include "platform/os/own_file.h"

namespace keldpack {

namespace {
// From the folder of keldpack: the build tree's neighbour first, then the installed place.
const char* const kCandidates[] = {"", "../lib/keld/"};
}  // namespace

std::string DefaultStubPath(std::string* error, TargetSystem system) {
  const std::string self = platform::OwnFilePath();
  if (self.empty()) {
    *error = std::string("cannot find keldpack's own location (") + std::strerror(errno) + "); name the program with --stub";
    return {};
  }
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  std::string tried;
  for (const char* candidate : kCandidates) {
    const std::string stub = folder + candidate + StubFileName(system);
    if (platform::IsReadable(stub)) return stub;
    tried += (tried.empty() ? "" : ", ") + stub;
  }
  *error = std::string("no ") + StubFileName(system) + " program found (looked for " + tried + "); name one with --stub";
  return {};
}

std::string StubBuildKind(const std::vector<uint8_t>& stub) {
  static const char kTag[] = KELD_BUILD_KIND_LEAD;
  const auto at = std::search(stub.begin(), stub.end(), kTag, kTag + sizeof kTag - 1);
  if (at == stub.end()) return {};
  std::string kind;
  for (auto it = at + static_cast<long>(sizeof kTag - 1); it != stub.end() && *it != 0 && kind.size() < 16; ++it) {
    kind += static_cast<char>(*it);
  }
  return kind;
}

}  // namespace keldpack
