// The default stub: keld and keldpack are built and installed side by side.
#include "tools/stub_location.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

namespace keldpack {

std::string DefaultStubPath(std::string* error) {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size() - 1) {
    *error = std::string("cannot find keldpack's own location (") + std::strerror(errno) + "); name the program with --stub";
    return {};
  }
  std::string self(buffer.data(), static_cast<size_t>(n));
  const std::string stub = self.substr(0, self.rfind('/') + 1) + "keld";
  if (access(stub.c_str(), R_OK) != 0) {
    *error = "no keld program beside keldpack (" + stub + "); name one with --stub";
    return {};
  }
  return stub;
}

std::string StubBuildKind(const std::vector<uint8_t>& stub) {
  static const char kTag[] = "KELD-BUILD-KIND:";
  const auto at = std::search(stub.begin(), stub.end(), kTag, kTag + sizeof kTag - 1);
  if (at == stub.end()) return {};
  std::string kind;
  for (auto it = at + static_cast<long>(sizeof kTag - 1); it != stub.end() && *it != 0 && kind.size() < 16; ++it) {
    kind += static_cast<char>(*it);
  }
  return kind;
}

}  // namespace keldpack
