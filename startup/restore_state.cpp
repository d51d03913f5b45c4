// The process-wide RestoreState.
#include "startup/restore_state.h"

#include <new>

namespace keld {

RestoreState gState;

void ResetRestoreState() {
  gState.~RestoreState();
  new (&gState) RestoreState();
}

}  // namespace keld
