// Advancing the track position, head first, then cylinder.
#include "core/track_position.h"

#include "core/restore_state.h"

namespace keld {

void AdvanceTrackPosition() {
  RestoreState& s = gState;
  if (s.parser.currentHead + 1 < s.parser.geometry.heads) {
    ++s.parser.currentHead;
  } else if (s.parser.currentCylinder < s.parser.cylinderCount) {
    s.parser.currentHead = 0;
    ++s.parser.currentCylinder;
  }
}

}  // namespace keld
