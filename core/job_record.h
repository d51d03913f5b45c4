// The restore job's part of the shared record: the run's status words and the flags that say where
// the run stands. The exit status is computed from them by ExitStatus (core/exit_status.h).
#pragma once

#include <atomic>
#include <cstdint>

namespace keld {

struct JobRecord {
  // The status that ended the run, 0 while none has. Set by the restore job, the parser (cleared at
  // each block it takes) and the track writer.
  std::atomic<int32_t> jobStatus{0};
  // The result of the last low-level step (header, drive opening, one track, the decompressor),
  // written by each of them; the restore job and the parser read it right after the step.
  std::atomic<int32_t> lastResult{0};
  // Picks the closing message: 0 success, anything else failure. The decompressor stores every
  // parser result in it, the restore job and the parser their own failures, the dialog 1 when the
  // user stops.
  std::atomic<int32_t> outcome{0};
  // The parser's last result as the decompressor keeps it (non-zero stops decoding); written by
  // the decompressor only, taken into outcome by the restore job when outcome is still 0.
  std::atomic<int32_t> stopCode{0};
  std::atomic<int> cancelled{0};     // the dialog: the user stopped the run
  std::atomic<int> jobRunning{0};    // the dialog when it starts the run, the restore job at its end
  std::atomic<int> jobEnded{0};      // the restore job has left its thread (early failures included)
  std::atomic<int> goAheadGiven{0};  // the dialog released the job to write, convert or test
  std::atomic<int> runClosed{0};     // restore job: the closing message is chosen, a stop no longer changes it
  std::atomic<int> runSettled{0};    // restore job, after runClosed: the image file is in place or dropped
  std::atomic<int> testOnly{0};      // the dialog's Test only; cleared by the restore job for each run
};

}  // namespace keld
