// keldpack list: the files on the diskette that a self-restoring file (or a plain image) carries.
#pragma once

#include <string>

namespace keldpack {

struct ListOptions {
  std::string file;  // a self-restoring image file, or a plain diskette image
  bool json = false;
  bool hasPassword = false;
  std::string password;
};

// Returns the process exit status: 0 listed; 1 when the file cannot be read, the image holds no
// FAT12/16 file system, or its file system is damaged.
int RunList(const ListOptions& options);

}  // namespace keldpack
