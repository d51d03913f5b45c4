// The progress band: its fill shows how far the operation has come, its colour which one it is.
#pragma once

#include <cstdint>

#include "core/job_report.h"

namespace keld {

// colour: kColourFormat, kColourWrite, kColourError or kColourRepaint (core/job_report.h).

void DrawProgress(uint32_t done, uint32_t total, char colour);

}  // namespace keld
