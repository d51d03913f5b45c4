// What opening the target drive found out about the medium in it, the same for both families.
#pragma once

#include <cstdint>

namespace keld {

enum class MediumFit {
  kFits,                // the medium takes the image as it is
  kFormatWhileCopying,  // each track is formatted before it is written
  kRefused,             // nothing is written
};

struct DriveOpening {
  MediumFit fit;
  // kRefused: why (kStatusNoDrive, kStatusNotRemovable, kStatusNoRawAccess, kStatusImageTooLarge).
  // kFormatWhileCopying: the system's error that left the medium unknown, 0 when the medium is
  // known and simply differs from the image. kFits: 0.
  int32_t status;
};

constexpr DriveOpening MediumFits() { return {MediumFit::kFits, 0}; }
constexpr DriveOpening FormatWhileCopying(int32_t systemError = 0) {
  return {MediumFit::kFormatWhileCopying, systemError};
}
constexpr DriveOpening DriveRefused(int32_t status) { return {MediumFit::kRefused, status}; }

}  // namespace keld
