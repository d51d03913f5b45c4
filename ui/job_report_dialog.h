// The dialog's side of the job's reports: whether the restore job counts as work under way.
#pragma once

namespace keld {

// The restore job works from its start until it needs the go-ahead, and from the go-ahead until
// it ends. Begun by the entry and by the accepted go-ahead (at once, before the job is released);
// ended by the job's reports, behind everything it showed. A begin or end that repeats the job's
// state changes nothing, so a job woken after its dialog has gone leaves no work behind.
void RestoreJobWorkBegins();

}  // namespace keld
