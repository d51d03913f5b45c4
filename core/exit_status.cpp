// The process's exit status.
#include "core/exit_status.h"

#include "core/status_codes.h"

namespace keld {

int ExitStatus(const RestoreState& state) {
  const JobRecord& job = state.job;
  // A status of 0 with no go-ahead still reports kStatusStopped, combined with cancelled.
  if (job.jobStatus == kStatusOk && job.goAheadGiven == 0) return kStatusStopped | job.cancelled;
  return job.jobStatus | job.cancelled;
}

}  // namespace keld
