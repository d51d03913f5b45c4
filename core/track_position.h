// The track position of the image: the next track's cylinder and head.
#pragma once

namespace keld {

// Advances currentHead, then currentCylinder (up to cylinderCount), by the image's head count.
void AdvanceTrackPosition();

}  // namespace keld
