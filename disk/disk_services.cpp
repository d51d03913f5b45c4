// Which family's disk services the drive run uses.
#include "disk/disk_services.h"

#include "disk/nt/nt_disk_services.h"
#include "core/restore_state.h"

namespace keld {

const DiskServices* FamilyDiskServices() {
  if (gState.isNtFamily) return &nt::kDiskServices;
  return nullptr;  // the 9x family's services are not part of this program yet
}

}  // namespace keld
