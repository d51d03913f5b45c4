// Opening a loadable part: its record found in the program's own `keld_parts` section, inflated
// into an anonymous memory file, opened with dlopen and its entry point called.
//
// Uses: memfd_create (Linux 3.17; MFD_EXEC asked for where the kernel knows it, since a kernel
// told to make memory files non-executable by default would refuse the mapping), write, dlopen
// on /proc/self/fd/N with RTLD_NOW | RTLD_LOCAL (every missing library or symbol is found at
// once, and nothing of the part leaks into the program's namespace), dlsym, zlib's uncompress and
// crc32. Left out: unloading (see loadable_part.h) and any way of opening a part without /proc.
#include "platform/os/loadable_part.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/os/whole_io.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

// Set by the linker around the section when the program carries parts; null when it carries none.
extern "C" const unsigned char __start_keld_parts[] __attribute__((weak, visibility("hidden")));
extern "C" const unsigned char __stop_keld_parts[] __attribute__((weak, visibility("hidden")));

namespace platform {

namespace {

struct Opened {
  void* interface = nullptr;
  std::string why;
};

int MemoryFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create(name, MFD_CLOEXEC);
  return fd;
}

Opened Open(const char* name, const void* services) {
  const std::string part(name);
  std::vector<LoadablePartInfo> parts;
  std::string error;
  const unsigned char* records = __start_keld_parts;
  const size_t recordBytes =
      records != nullptr ? static_cast<size_t>(__stop_keld_parts - __start_keld_parts) : 0;
  if (!ParseLoadablePartRecords(records, recordBytes, &parts, &error)) return {nullptr, error};
  const LoadablePartInfo* info = nullptr;
  for (const LoadablePartInfo& p : parts) {
    if (p.name == part) info = &p;
  }
  if (info == nullptr) return {nullptr, "this program does not carry it"};
  if (info->abiVersion != kLoadablePartAbi) return {nullptr, "it was built for another version of the program"};

  std::vector<unsigned char> image(info->rawBytes);
  uLongf rawBytes = info->rawBytes;
  if (uncompress(image.data(), &rawBytes, records + info->dataOffset, info->packedBytes) != Z_OK ||
      rawBytes != info->rawBytes || crc32(0, image.data(), info->rawBytes) != info->rawCrc32)
    return {nullptr, "its packed copy inside the program is damaged"};

  const int fd = MemoryFile(name);
  if (fd < 0) return {nullptr, std::string("no memory file for it: ") + std::strerror(errno)};
  if (!WriteWhole(fd, image.data(), image.size())) {
    const int saved = errno;
    close(fd);
    return {nullptr, std::string("it cannot be written to memory: ") + std::strerror(saved)};
  }
  image = {};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (access(path, F_OK) != 0) {
    close(fd);
    return {nullptr, "it is opened from memory through /proc, which is not mounted"};
  }
  // The mapping outlives the descriptor.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  close(fd);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return {nullptr, reason != nullptr ? reason : "dlopen failed"};
  }
  auto entry = reinterpret_cast<LoadablePartEntry>(dlsym(handle, kLoadablePartEntry));
  if (entry == nullptr) return {nullptr, "it has no entry point"};
  char why[256] = {};
  void* interface = entry(kLoadablePartAbi, services, why, sizeof why);
  why[sizeof why - 1] = 0;
  return {interface, interface != nullptr ? std::string() : std::string(why)};
}

}  // namespace

void* OpenLoadablePart(const char* name, const void* services, std::string* why) {
  static std::mutex lock;
  static std::map<std::string, Opened> opened;
  std::lock_guard<std::mutex> guard(lock);
  auto found = opened.find(name);
  if (found == opened.end()) found = opened.emplace(name, Open(name, services)).first;
  *why = found->second.why;
  return found->second.interface;
}

}  // namespace platform
