// The process's standard descriptors: kept open, and standard output handed to the image when the
// user names it as the image file.
#pragma once

#include <string>

namespace platform {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed. Run first: a file opened while
// one of them is closed would take its number, and every line meant for the console would land in
// that file.
void EnsureStandardStreams();
// A write to a pipe whose reader has gone fails with EPIPE instead of ending the process, so that
// the run ends through its own paths and leaves no temporary file behind.
void IgnoreBrokenPipes();
// Whether `path` names the very file or pipe that standard output is (/dev/stdout, /proc/self/fd/1).
bool IsStandardOutput(const std::string& path);
// Whether standard input, output or error is a terminal.
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();
// Standard output becomes the image's alone: returns a new descriptor of it, and points descriptor
// 1 at standard error so that every other line goes there. -1, with `error`, when it cannot.
int TakeStandardOutput(std::string* error);
// Points descriptor 1 at standard error: standard output is a file that is about to be replaced.
void SendStandardOutputToError();

}  // namespace platform
