// What the user is told when the run ends before the message table exists.
#pragma once

#include <cstdint>

namespace keld {

// Writes the texts for `status` to standard error.
void ShowEarlyFailure(int32_t status);

}  // namespace keld
