// DrawProgress: the band at five sixths of the dialog's height, a bump edge and a solid fill.
#include "ui/progress_band.h"

#include "platform/dialog.h"
#include "core/restore_state.h"

namespace keld {

namespace {

platform::Rgb ColourOf(char code) {
  switch (code) {
    case kColourFormat: return {128, 128, 255};
    case kColourError: return {255, 0, 0};
    default: return {0, 255, 0};
  }
}

}  // namespace

void DrawProgress(uint32_t done, uint32_t total, char colour) {
  RestoreState& s = gState;
  // Callers pass a total of at least 2; a smaller one (a one-cylinder image) draws the band full
  // rather than dividing by zero.
  const uint32_t safeTotal = total < 2 ? 2 : total;
  if (total < 2 && done > 0) done = safeTotal;
  s.progressPercent = static_cast<uint16_t>(done * 100u / safeTotal);
  if (colour == kColourRepaint) {
    colour = s.progressColour;
  } else {
    s.progressColour = colour;
  }
  platform::DialogHandle dialog = s.dialogWindow.load();
  if (dialog == nullptr) return;
  int width = 0;
  int height = 0;
  platform::GetClientSize(dialog, &width, &height);
  const int top = height * 5 / 6;
  const uint64_t fillEnd = static_cast<uint64_t>(width - 2) * done / (safeTotal - 1);
  const int x = fillEnd < static_cast<uint64_t>(width - 2) ? static_cast<int>(fillEnd) : width - 2;
  platform::DrawBumpEdge(dialog, platform::Rect{0, top, width, top + 24});
  // The fill covers columns 2 to x - 1 and rows top + 2 to top + 21, inside the edge.
  if (x > 2) platform::FillSolidRect(dialog, platform::Rect{2, top + 2, x, top + 22}, ColourOf(colour));
}

}  // namespace keld
