// The dialog's side of the job's reports: whether the restore job counts as work under way.
#pragma once

namespace keld {

// The restore job works from its start until it needs the go-ahead, and from the go-ahead until
// it ends: work that hosts wait on (platform::WorkBegins). Each begins at once where it is started;
// each ends with the job's report, behind everything the job showed before it.
// The entry, before it starts the job.
void RestoreJobStarts();
// The dialog as it accepts the go-ahead, before it releases the job. A job woken without it (its
// dialog gone) ends no work it has not begun.
void GoAheadAccepted();

}  // namespace keld
