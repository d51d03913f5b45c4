// Which family's disk services the drive run uses.
#include "disk/disk_services.h"

#include "disk/nt/nt_disk_services.h"
#include "disk/win9x/win9x_disk_services.h"
#include "core/restore_state.h"

namespace keld {

const DiskServices* FamilyDiskServices() {
  return gState.drive.isNtFamily ? &nt::kDiskServices : &win9x::kDiskServices;
}

}  // namespace keld
