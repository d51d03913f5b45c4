// The progress band: its fill shows how far the operation has come, its colour which one it is.
#pragma once

#include <cstdint>

namespace keld {

constexpr char kColourFormat = 'F';
constexpr char kColourWrite = 'W';
constexpr char kColourError = 'E';
constexpr char kColourRepaint = 0;

void DrawProgress(uint32_t done, uint32_t total, char colour);

}  // namespace keld
