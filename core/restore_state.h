// RestoreState: the one process-wide record shared by the entry, the restore job, the parser,
// the disk code and the dialog, in one part per owner. Fields that two threads touch are atomics;
// the rest belongs to one thread at a time, handed over through the semaphores of the dialog's part.
#pragma once

#include "core/dialog_record.h"
#include "core/drive_record.h"
#include "core/image_output_record.h"
#include "core/job_record.h"
#include "core/options_record.h"
#include "core/parser_record.h"
#include "core/payload_record.h"

namespace keld {

struct RestoreState {
  OptionsRecord options;
  ImageOutputRecord imageOutput;
  JobRecord job;
  PayloadRecord payload;
  ParserRecord parser;
  DriveRecord drive;
  DialogRecord dialog;
};

// The record of this process. Tests reset it with ResetRestoreState between cases.
extern RestoreState gState;
void ResetRestoreState();

}  // namespace keld
