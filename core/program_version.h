// The version of KELD, and the record that carries it inside the keld program for keldpack to read.
#pragma once

namespace keld {

// "1.2.0": the version both programs were built as.
extern const char kProgramVersion[];
// Stands in the keld program's data directly before its version and a NUL, so that keldpack can
// name the version of the program in front of a payload.
constexpr char kVersionRecordLead[] = "KELD program version ";
// Stands in the keld program's data before its build kind ("release", "debug", "sanitizer"), for
// keldpack to refuse a build that was never meant to be embedded.
#define KELD_BUILD_KIND_LEAD "KELD-BUILD-KIND:"

// The record itself; the restorer names it when it carries no payload, which also keeps it linked.
const char* ProgramVersionRecord();

}  // namespace keld
