// Loadable parts: shared objects carried compressed inside the restorer and opened only when used.
//
// The restorer itself needs nothing but the C library, libm and the loader; what needs more (the
// window host on X11, the printer on CUPS) is built as a shared object, compressed into a record
// of the section `keld_parts` at build time (cmake/loadable_parts.cmake), and at run time inflated
// into an anonymous memory file (memfd_create) and opened with dlopen from /proc/self/fd. So the
// self-restoring file stays one file, and a machine without X11 or CUPS still runs the console
// host and prints to a file: dlopen fails on the missing library and says which one.
//
// The boundary. A part links its own copy of libstdc++ and libgcc (-static-libstdc++
// -static-libgcc, every archive symbol hidden with --exclude-libs,ALL, only the entry point
// exported), like the restorer does; neither side exports anything else, so the two copies never
// resolve against each other and the part never needs libstdc++.so.6 on the machine. What crosses
// is a C entry point, plain virtual calls on an interface the restorer defines, and a table of
// plain function pointers for the calls back. The interfaces pass the platform layer's own
// records (std::string, std::vector, std::function inside them); that is sound because both
// sides are built by the same compiler from the same headers with the same flags in one build, so
// the layouts match, and because both copies of operator new and delete end in the one malloc
// and free of libc. The rules that follow: nothing is thrown across (the entry point and the
// interfaces are noexcept in practice: a part catches what it throws), no iostream or locale
// object crosses, and a part is never unloaded (its code stays behind the callbacks it hands out).
// A part that calls a restorer function not in its table fails to link (-z defs), not at run time.
//
// Adding a part (the window host is the example: host_fltk_part.{h,cpp}, host_fltk_loader.cpp):
//  1. a header with the part's name and its table of calls back into the program (a struct of
//     plain function pointers; empty when the backend calls nothing of the program's);
//  2. the part's side: a file that forwards those calls through the table and defines the entry
//     point (keld_part_open), which returns the backend's interface;
//  3. the program's side: a file that defines the backend's factory function by opening the part
//     (so the seam's factory is unchanged), and turns a failure into the seam's own fallback with
//     the one-line reason;
//  4. in CMakeLists.txt: a SHARED library of the backend's files and (2), keld_loadable_part() on
//     it, its name added to keld_embed_loadable_parts(keld ...), file (3) added to keld; builds
//     without parts link the backend's files directly instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One record of the `keld_parts` section: this header, then `packedBytes` of a zlib stream that
// inflates to the shared object, then zero bytes up to the next multiple of 8. Little-endian.
struct LoadablePartHeader {
  char magic[8];        // kLoadablePartMagic
  char name[32];        // NUL-padded, e.g. "window-host"
  uint32_t packedBytes;
  uint32_t rawBytes;
  uint32_t rawCrc32;
  uint32_t abiVersion;  // kLoadablePartAbi of the build that made it
};
static_assert(sizeof(LoadablePartHeader) == 56);

inline constexpr char kLoadablePartMagic[8] = {'K', 'E', 'L', 'D', 'P', 'A', 'R', 'T'};
// Raised whenever the entry point's signature or a part's interface changes shape.
inline constexpr uint32_t kLoadablePartAbi = 1;
// The one symbol a part exports.
inline constexpr char kLoadablePartEntry[] = "keld_part_open";

// The part's entry point. `services` is the part's own table of calls back into the restorer.
// Returns the part's interface, or null: with `why` (one line, NUL-terminated, at most whySize
// bytes) when something is wrong, or with `why` empty when the part has nothing to offer here
// (the window host finds no display) and the caller should fall back without a word.
using LoadablePartEntry = void* (*)(uint32_t abiVersion, const void* services, char* why,
                                    size_t whySize);

// Opens the embedded part `name` and calls its entry point once; later calls return the same
// interface (or the same failure). Null with *why set (one line, for standard error) when the
// part is not carried, cannot be written to memory or opened (a library it needs is missing), or
// its entry point declined with a reason; null with *why empty when it declined silently.
void* OpenLoadablePart(const char* name, const void* services, std::string* why);

// What a program file carries, read from its ELF section table (for keldpack info). An empty list
// for a file without parts; false with *error when the file is not an ELF program at all.
struct LoadablePartInfo {
  std::string name;
  uint32_t packedBytes = 0;
  uint32_t rawBytes = 0;
  uint32_t rawCrc32 = 0;
  uint32_t abiVersion = 0;
  size_t dataOffset = 0;  // of the zlib stream, from the start of the records
};
bool ListLoadableParts(const std::string& path, std::vector<LoadablePartInfo>* parts,
                       std::string* error);
// The same for records lying one after the other in memory (the section's contents).
bool ParseLoadablePartRecords(const unsigned char* data, size_t size,
                              std::vector<LoadablePartInfo>* parts, std::string* error);

}  // namespace platform
