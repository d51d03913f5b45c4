// Advancing the track position, head first, then cylinder.
#include "core/track_position.h"

#include "core/restore_state.h"

namespace keld {

void AdvanceTrackPosition() {
  RestoreState& s = gState;
  if (s.currentHead + 1 < s.geometry.heads) {
    ++s.currentHead;
  } else if (s.currentCylinder < s.cylinderCount) {
    s.currentHead = 0;
    ++s.currentCylinder;
  }
}

}  // namespace keld
