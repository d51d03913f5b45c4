// What the console host asks of the terminal its words come from: whether there is one, typing
// without echo (a password), and dropping what was typed ahead.
#pragma once

#include <cstdio>

namespace platform {

bool IsTerminal(std::FILE* stream);
// Turns echo off on the terminal behind `input` until the returned token is given back to
// RestoreEcho; a stream that is no terminal gives a token that restores nothing.
struct EchoToken {
  bool changed = false;
  unsigned long saved[16] = {};  // the terminal's settings as the system keeps them
};
EchoToken EchoOff(std::FILE* input);
void RestoreEcho(std::FILE* input, const EchoToken& token);
// Discards what was typed on the terminal and not read yet.
void DropTypedAhead(std::FILE* input);

}  // namespace platform
