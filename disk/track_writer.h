// The track writer: one image track at a time onto the diskette, formatting while copying.
#pragma once

#include <cstdint>

namespace keld {

int32_t InitTrackWriter();
int32_t WriteTrack();

}  // namespace keld
