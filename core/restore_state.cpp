// The process-wide RestoreState.
#include "core/restore_state.h"

#include <new>

#include "platform/os/replacing_file.h"

namespace keld {

RestoreState gState;

void ResetRestoreState() {
  delete gState.imageOutput.imageFile;  // an unfinished image file goes with its temporary file
  gState.~RestoreState();
  new (&gState) RestoreState();
}

}  // namespace keld
