// The process's exit status, from the run's status words.
#pragma once

#include "core/restore_state.h"

namespace keld {

// The run's status with the user's stop added (jobStatus OR cancelled). Quit before any go-ahead
// restored nothing, and must not read as a success to a script.
int ExitStatus(const RestoreState& state);

}  // namespace keld
