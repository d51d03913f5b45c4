// Reading the FAT12 or FAT16 file system of a diskette image: its boot sector, its first FAT and
// its folders, for listing what the diskette holds. Nothing is trusted: a chain that loops or leaves
// the volume, a folder reached twice or nested too deep, and an image that ends early are reported,
// never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keldpack {

// `length` bytes at `offset` of the image; false when the image ends before them or a read fails.
using ImageReader = std::function<bool(uint64_t offset, uint8_t* buffer, size_t length)>;

struct FatEntry {
  std::string path;       // from the root, "/" between names; a folder's ends in "/"
  std::string name;       // the long name when there is one, else the short name as shown
  std::string shortName;  // the 8.3 name as stored
  bool folder = false;
  uint32_t size = 0;
  uint8_t attributes = 0;
  uint16_t date = 0;  // of the last change, packed
  uint16_t time = 0;
};

struct FatListing {
  std::string type;  // "FAT12" or "FAT16"
  bool hasLabel = false;
  std::string label;
  bool hasSerial = false;
  uint32_t serial = 0;
  uint32_t bytesPerSector = 0;
  uint32_t clusterBytes = 0;
  uint32_t clusters = 0;
  uint32_t freeClusters = 0;
  std::vector<FatEntry> entries;  // folder by folder, each folder followed by what it holds
};

enum class FatReadResult {
  kListed,
  kNoFileSystem,  // the boot sector describes no FAT12/16 volume (`error` says why)
  kDamaged,       // it does, but the volume cannot be read whole (`error` says where)
};

// Folders nested deeper than this are taken for a fault: a path of 255 characters holds fewer.
constexpr int kMaximumFolderDepth = 128;

FatReadResult ReadFatVolume(const ImageReader& read, uint64_t imageBytes, FatListing* listing, std::string* error);

}  // namespace keldpack
