// The process-wide RestoreState.
#include "core/restore_state.h"

#include <new>

namespace keld {

RestoreState gState;

void ResetRestoreState() {
  gState.~RestoreState();
  new (&gState) RestoreState();
}

}  // namespace keld
