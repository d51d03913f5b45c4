// The FAT12/16 reader. Work is bounded by the volume itself: a chain is followed at most as many
// steps as the volume has clusters, and each cluster may belong to one folder only, so a hostile
// image costs at most one pass over its clusters.
#include "tools/fat_volume.h"

#include <algorithm>

#include "core/boot_sector_format.h"
#include "core/le_bytes.h"
#include "tools/fat_names.h"
#include "tools/text_conversion.h"

namespace keldpack {

namespace {

using keld::ReadLe16;
using keld::ReadLe32;

// Zero is refused explicitly, because 0 & (0 - 1) is also 0. For example, 512 & 511 is 0, so 512
// passes, while 96 & 95 is 64, so 96 fails.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// These are byte offsets into the image, taken from the boot sector. `clusters` counts data
// clusters, which are numbered from 2, so cluster c is valid when 2 <= c < clusters + 2.
struct Layout {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint64_t fatOffset = 0;
  uint64_t rootOffset = 0;
  uint32_t rootEntries = 0;
  uint64_t dataOffset = 0;
  uint32_t clusters = 0;
  bool fat12 = false;
};

// One Reader reads one volume, through Run. ReadBootSector fills `layout_`. ReadFat then sizes
// `fat_` from `layout_.clusters`. `owner_` is sized before any folder is walked, because
// FolderChain indexes it by cluster number.
class Reader {
 public:
  Reader(const ImageReader& read, FatListing* listing, std::string* error)
      : read_(read), listing_(listing), error_(error) {}

  // The order is fixed: the boot sector gives the layout, the layout sizes the FAT, the FAT gives
  // the free count, and only then are the folders walked.
  FatReadResult Run(uint64_t imageBytes) {
    uint8_t boot[keld::boot::kSectorBytes];
    // The size is checked before the read, so an image shorter than one sector is reported as
    // having no file system rather than as a failed read.
    if (imageBytes < sizeof boot || !read_(0, boot, sizeof boot)) {
      *error_ = "the image is too small to hold a boot sector";
      return FatReadResult::kNoFileSystem;
    }
    if (!ReadBootSector(boot)) return FatReadResult::kNoFileSystem;
    if (!ReadFat()) return FatReadResult::kDamaged;
    // FAT entries 0 and 1 describe no cluster, so counting starts at 2. An entry of 0 marks a free
    // cluster.
    for (uint32_t c = 2; c < layout_.clusters + 2; ++c) {
      if (Next(c) == 0) ++listing_->freeClusters;
    }
    // One flag per cluster number. Indices 0 and 1 stay unused because InVolume refuses them.
    owner_.assign(layout_.clusters + 2, false);
    // The root folder is a fixed area of rootEntries entries between the FATs and the data, not a
    // cluster chain, so it is read in one piece and claims nothing in `owner_`.
    std::vector<uint8_t> root(uint64_t{layout_.rootEntries} * kFatEntryBytes);
    if (!read_(layout_.rootOffset, root.data(), root.size())) {
      *error_ = "the image ends inside the root folder";
      return FatReadResult::kDamaged;
    }
    Scan scan;
    // Only the root is listed with `root` true. That flag alone lets a volume label be taken.
    return ListEntries(root, "/", 0, true, &scan) ? FatReadResult::kListed : FatReadResult::kDamaged;
  }

 private:
  // Stores the reason and returns false, so a caller can write `return Refuse(...)`.
  bool Refuse(const std::string& why) {
    *error_ = why;
    return false;
  }

  bool ReadBootSector(const uint8_t* b) {
    namespace boot = keld::boot;
    const uint32_t bytesPerSector = ReadLe16(b + boot::kBytesPerSectorAt), sectorsPerCluster = b[boot::kSectorsPerClusterAt];
    const uint32_t reserved = ReadLe16(b + boot::kReservedSectorsAt), fats = b[boot::kFatCountAt];
    const uint32_t rootEntries = ReadLe16(b + boot::kRootEntriesAt), sectorsPerFat = ReadLe16(b + boot::kSectorsPerFatAt);
    const uint32_t total16 = ReadLe16(b + boot::kTotalSectors16At);
    // The 16-bit total is used when it is nonzero. Otherwise the 32-bit field holds the count.
    const uint32_t total = total16 != 0 ? total16 : ReadLe32(b + boot::kTotalSectors32At);
    const uint8_t media = b[boot::kMediaDescriptorAt];
    // The media byte is accepted only as 0xF0 or 0xF8 to 0xFF. There may be 1 to 4 FATs, and
    // sectors may be 512 to 4096 bytes.
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !PowerOfTwo(bytesPerSector) ||
        !PowerOfTwo(sectorsPerCluster) || reserved == 0 || fats == 0 || fats > 4 || total == 0 ||
        (media < 0xF8 && media != 0xF0)) {
      return Refuse("its boot sector holds no FAT boot parameters");
    }
    // A zero FAT size or root size is impossible for FAT12/16. When the FAT32 sectors-per-FAT
    // field is set, the reason names FAT32.
    if (sectorsPerFat == 0 || rootEntries == 0) {
      return Refuse(ReadLe32(b + boot::kFat32SectorsPerFatAt) != 0 ? "it holds a FAT32 file system; list reads FAT12 and FAT16"
                                      : "its boot sector holds no FAT boot parameters");
    }
    // The root size is rounded up to whole sectors. For example, 224 entries × 32 = 7168 bytes,
    // which is 14 sectors of 512 bytes.
    const uint32_t rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
    // For a 1.44 MB diskette, with 1 reserved sector, 2 FATs of 9 sectors and 14 root sectors,
    // data starts at sector 1 + 18 + 14 = 33.
    const uint64_t dataSector = uint64_t{reserved} + uint64_t{fats} * sectorsPerFat + rootSectors;
    if (dataSector >= total) return Refuse("its boot parameters leave no room for data");
    // Continuing that example, (2880 − 33) / 1 sector per cluster gives 2847 clusters.
    const uint64_t clusters = (total - dataSector) / sectorsPerCluster;
    if (clusters == 0) return Refuse("its boot parameters leave no room for data");
    // From 65525 clusters up, the volume can only be FAT32.
    if (clusters >= 65525) return Refuse("it holds a FAT32 file system; list reads FAT12 and FAT16");
    // Under 4085 clusters the volume is FAT12, so 2847 gives FAT12.
    layout_.fat12 = clusters < 4085;
    // A FAT too small for the clusters counted: the clusters it cannot describe are not used.
    const uint64_t described = uint64_t{sectorsPerFat} * bytesPerSector * (layout_.fat12 ? 2 : 1) /
                               (layout_.fat12 ? 3 : 2);
    // A FAT12 entry takes 1.5 bytes, so 9 sectors of 512 bytes describe 4608 × 2 / 3 = 3072
    // entries. Entries 0 and 1 hold no cluster, so fewer than 3 entries describe nothing.
    if (described < 3) return Refuse("its FAT describes no cluster");
    // The smaller count wins. In the example, min(2847, 3070) = 2847.
    layout_.clusters = static_cast<uint32_t>(std::min<uint64_t>(clusters, described - 2));
    layout_.bytesPerSector = bytesPerSector;
    layout_.sectorsPerCluster = sectorsPerCluster;
    // The FAT begins right after the reserved sectors. Only this first copy is read.
    layout_.fatOffset = uint64_t{reserved} * bytesPerSector;
    // The root follows every FAT copy.
    layout_.rootOffset = (uint64_t{reserved} + uint64_t{fats} * sectorsPerFat) * bytesPerSector;
    layout_.rootEntries = rootEntries;
    layout_.dataOffset = dataSector * bytesPerSector;

    listing_->type = layout_.fat12 ? "FAT12" : "FAT16";
    listing_->bytesPerSector = bytesPerSector;
    // At most 4096 × 128 bytes, because the cluster size is a power of two held in one byte. This
    // fits in 32 bits.
    listing_->clusterBytes = bytesPerSector * sectorsPerCluster;
    listing_->clusters = layout_.clusters;
    if (b[boot::kExtendedSignatureAt] == boot::kExtendedSignature) {  // the extended boot parameters: a serial number
      listing_->hasSerial = true;
      listing_->serial = ReadLe32(b + boot::kSerialNumberAt);
    }
    return true;
  }

  // Reads only the bytes that hold entries 0 to clusters + 1. Since the clusters are capped by
  // `described`, this stays within one FAT.
  bool ReadFat() {
    const uint64_t entries = uint64_t{layout_.clusters} + 2;
    // FAT12 rounds a trailing half byte up. For example, 2849 entries take (8547 + 1) / 2 = 4274
    // bytes.
    fat_.resize(layout_.fat12 ? (entries * 3 + 1) / 2 : entries * 2);
    if (!read_(layout_.fatOffset, fat_.data(), fat_.size())) return Refuse("the image ends inside its FAT");
    return true;
  }

  // A FAT16 entry is two bytes at 2n. A FAT12 entry n starts at byte n + n/2. An odd entry is the
  // high 12 bits of that 16-bit word, and an even entry is the low 12 bits. For example, cluster 3
  // reads bytes 4 and 5 and shifts right by 4.
  uint32_t Next(uint32_t cluster) const {
    if (!layout_.fat12) return ReadLe16(&fat_[size_t{cluster} * 2]);
    const uint32_t v = ReadLe16(&fat_[size_t{cluster} + cluster / 2]);
    return (cluster & 1) != 0 ? v >> 4 : v & 0xFFF;
  }
  // Any value from 0xFF8 (FAT12) or 0xFFF8 (FAT16) upward ends a chain. Any other value is taken
  // as the next cluster, and FolderChain checks it.
  bool EndOfChain(uint32_t value) const { return value >= (layout_.fat12 ? 0xFF8u : 0xFFF8u); }
  bool InVolume(uint32_t cluster) const { return cluster >= 2 && cluster < layout_.clusters + 2; }

  // The clusters of a folder's chain, each claimed for it.
  bool FolderChain(uint32_t first, const std::string& path, std::vector<uint32_t>* chain) {
    // A first cluster of 0 or 1, or one past the volume, fails InVolume on the first turn.
    uint32_t c = first;
    while (true) {
      if (!InVolume(c)) {
        return Refuse("folder " + path + ": its cluster chain leaves the volume (cluster " + std::to_string(c) + ")");
      }
      // One flag serves two purposes. It catches a loop inside a chain, and it catches two folders
      // sharing a cluster. Either way each cluster is walked at most once.
      if (owner_[c]) {
        return Refuse("folder " + path + ": cluster " + std::to_string(c) +
                      " belongs to another folder or comes round again (a loop)");
      }
      owner_[c] = true;
      chain->push_back(c);
      const uint32_t next = Next(c);
      if (EndOfChain(next)) return true;
      c = next;
    }
  }

  // Where the reading of one folder stands; a long name may span two of its clusters.
  struct Scan {
    // Long-name pieces gathered so far. They are kept across the clusters of one folder.
    FatLongName longName;
    // Set at the entry starting with 0x00, so no later cluster of the folder is read.
    bool ended = false;
  };

  bool ListEntries(const std::vector<uint8_t>& bytes, const std::string& path, int depth, bool root, Scan* scan) {
    FatLongName& longName = scan->longName;
    // The loop stops at the end of the buffer, or as soon as the folder has ended, even in an
    // earlier call.
    for (size_t at = 0; at + kFatEntryBytes <= bytes.size() && !scan->ended; at += kFatEntryBytes) {
      const uint8_t* e = &bytes[at];
      if (e[0] == 0x00) {  // nothing is used after this entry
        scan->ended = true;
        break;
      }
      // 0xE5 marks a deleted entry. Any long-name pieces gathered before it are dropped.
      if (e[0] == 0xE5) {
        longName.Reset();
        continue;
      }
      const uint8_t attributes = e[11];
      // Only the low six attribute bits are compared. A long-name piece is stored and waits for
      // its short entry.
      if ((attributes & 0x3F) == kFatAttributeLongName) {
        longName.Add(e);
        continue;
      }
      const std::string stored = FatShortName(e);
      // Called for every short entry, volume labels included.
      std::string name = longName.TakeFor(e);
      if (attributes & kFatAttributeVolume) {
        // Only the first label found in the root is kept. Labels in subfolders and any later
        // labels are skipped.
        if (root && !listing_->hasLabel) {
          // A label is eleven characters, not a name and an extension.
          std::string raw(reinterpret_cast<const char*>(e), 11);
          while (!raw.empty() && raw.back() == ' ') raw.pop_back();
          listing_->hasLabel = true;
          listing_->label = TextForLinux(raw);
        }
        continue;
      }
      // Listing these as folders would enter the folder itself or its parent. FolderChain would
      // then refuse their clusters as already claimed.
      if (stored == "." || stored == "..") continue;
      // There is no long name, so the shown form of the short name is used.
      if (name.empty()) name = FatShownShortName(e);
      FatEntry entry;
      entry.name = name;
      entry.shortName = stored;
      entry.folder = (attributes & kFatAttributeFolder) != 0;
      // A folder's stored size field is ignored and reported as 0.
      entry.size = entry.folder ? 0 : ReadLe32(e + 28);
      entry.attributes = attributes;
      entry.time = ReadLe16(e + 22);
      entry.date = ReadLe16(e + 24);
      // For example, "/" + "DOCS" + "/" gives "/DOCS/", and a file in it gives "/DOCS/A.TXT".
      entry.path = path + name + (entry.folder ? "/" : "");
      // The entry is pushed before recursing, so a folder comes before what it holds.
      listing_->entries.push_back(entry);
      // The first cluster is the 16-bit field at offset 26. A failure anywhere below stops the
      // whole listing.
      if (entry.folder && !ListSubfolder(ReadLe16(e + 26), entry.path, depth + 1)) return false;
    }
    return true;
  }

  bool ListSubfolder(uint32_t first, const std::string& path, int depth) {
    // The root is depth 0, so a folder directly in it is depth 1. This is checked before any
    // cluster is claimed.
    if (depth > kMaximumFolderDepth) {
      return Refuse("folder " + path + ": folders nest deeper than " + std::to_string(kMaximumFolderDepth) +
                    " levels");
    }
    std::vector<uint32_t> chain;
    // The whole chain is claimed before any of it is read.
    if (!FolderChain(first, path, &chain)) return false;
    // One cluster at a time: a folder may be as large as the volume.
    std::vector<uint8_t> bytes(listing_->clusterBytes);
    // A new Scan for each folder, so long-name pieces never cross from one folder into another.
    Scan scan;
    for (size_t k = 0; k < chain.size() && !scan.ended; ++k) {
      // Data cluster 2 lies at dataOffset. For example, cluster 5 with 512-byte clusters lies at
      // dataOffset + 1536.
      const uint64_t offset = layout_.dataOffset + uint64_t{chain[k] - 2} * bytes.size();
      if (!read_(offset, bytes.data(), bytes.size())) {
        return Refuse("folder " + path + ": the image ends inside it (cluster " + std::to_string(chain[k]) + ")");
      }
      // The same Scan is passed for every cluster, so a long name split across two clusters is
      // joined.
      if (!ListEntries(bytes, path, depth, false, &scan)) return false;
    }
    return true;
  }

  // A reference, so the reader must outlive this object. ReadFatVolume keeps it alive for the
  // whole call.
  const ImageReader& read_;
  FatListing* listing_;
  std::string* error_;
  Layout layout_;
  std::vector<uint8_t> fat_;
  std::vector<bool> owner_;  // clusters already taken by a folder
};

}  // namespace

// The listing is cleared first. On failure it holds what was gathered before the fault, and
// `error` gives the reason.
FatReadResult ReadFatVolume(const ImageReader& read, uint64_t imageBytes, FatListing* listing, std::string* error) {
  *listing = FatListing{};
  return Reader(read, listing, error).Run(imageBytes);
}

}  // namespace keldpack
