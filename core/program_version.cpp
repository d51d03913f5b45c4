// The version, set by the build (the project's version in CMakeLists.txt).
#include "core/program_version.h"

#ifndef KELD_VERSION
#define KELD_VERSION "0.0.0"
#endif

namespace keld {

const char kProgramVersion[] = KELD_VERSION;

namespace {
[[gnu::used]] const char kVersionRecord[] = "KELD program version " KELD_VERSION;
}  // namespace

const char* ProgramVersionRecord() { return kVersionRecord; }

}  // namespace keld
