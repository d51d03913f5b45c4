// DrawProgress: the band at five sixths of the dialog's height, a bump edge and a solid fill.
#include "ui/progress_band.h"

#include <cstdio>
#include <mutex>

#include "platform/hosts/dialog.h"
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

// The band's fill follows whichever operation drew last, and formatting runs ahead of writing; the
// words follow the track that is being written, which only moves forward and ends at the last.
void ShowPosition(platform::DialogHandle dialog, char colour) {
  const RestoreState& s = gState;
  const Geometry& g = s.parser.geometry;
  if (g.sectorsPerTrack == 0 || g.heads == 0) return;
  const uint64_t tracks = (TotalSectors(g) + g.sectorsPerTrack - 1) / g.sectorsPerTrack;
  if (tracks == 0) return;
  uint64_t track = static_cast<uint64_t>(s.parser.currentCylinder) * g.heads + s.parser.currentHead;
  if (track > tracks) track = tracks;
  const uint32_t percent = static_cast<uint32_t>(track * 100 / tracks);
  const char* phase = s.job.testOnly ? "Testing" : s.imageOutput.imageFile != nullptr ? "Converting" : "Writing";
  if (colour == kColourFormat) phase = "Formatting and writing";
  if (colour == kColourError) phase = "Stopped";
  platform::ShowProgressText(dialog, percent, phase, track, tracks);
}

// What the band last showed. A large medium calls DrawProgress once per track, tens of thousands
// of times, for a band a few hundred pixels wide: only a call that moves the fill's end or changes
// its colour draws, and the edge, which no fill covers, is drawn once on each surface.
struct BandShown {
  uint64_t epoch = 0;
  int top = 0;
  int width = 0;
  int fillEnd = 0;
  char colour = 0;
  bool operator==(const BandShown&) const = default;
  bool SameEdge(const BandShown& other) const { return epoch == other.epoch && top == other.top && width == other.width; }
};
std::mutex bandMutex;  // the worker and the dialog's repaint both draw
BandShown lastShown;

enum class BandChange { kNone, kFill, kEdgeAndFill };

// What of `band` the surface does not show yet, which it then records as shown.
BandChange Changes(const BandShown& band) {
  std::lock_guard<std::mutex> lock(bandMutex);
  if (band == lastShown) return BandChange::kNone;
  const bool edgeShown = band.SameEdge(lastShown);
  lastShown = band;
  return edgeShown ? BandChange::kFill : BandChange::kEdgeAndFill;
}

}  // namespace

void DrawProgress(uint32_t done, uint32_t total, char colourCode) {
  char colour = colourCode;
  RestoreState& s = gState;
  // Callers pass a total of at least 2; a smaller one (a one-cylinder image) draws the band full
  // rather than dividing by zero.
  const uint32_t safeTotal = total < 2 ? 2 : total;
  if (total < 2 && done > 0) done = safeTotal;
  s.dialog.progressPercent = static_cast<uint16_t>(done * 100u / safeTotal);
  if (colourCode == kColourRepaint) {
    colour = s.dialog.progressColour;
  } else {
    s.dialog.progressColour = colour;
  }
  platform::DialogHandle dialog = s.dialog.dialogWindow.load();
  if (dialog == nullptr) return;
  int width = 0;
  int height = 0;
  platform::GetClientSize(dialog, &width, &height);
  const int top = height * 5 / 6;
  const uint64_t fillEnd = static_cast<uint64_t>(width - 2) * done / (safeTotal - 1);
  const int x = fillEnd < static_cast<uint64_t>(width - 2) ? static_cast<int>(fillEnd) : width - 2;
  // The words follow every track, the band only the pixels it fills; a host that shows no words
  // costs the track nothing.
  if (colourCode != kColourRepaint && platform::ProgressTextShown()) ShowPosition(dialog, colour);
  // A host that draws no fill (the console) hears of the band only when its colour changes: a
  // draw per pixel would wake its thread hundreds of times a run for nothing.
  const int shownEnd = platform::BandDrawn() ? x : 0;
  const BandShown band{platform::SurfaceEpoch(dialog), top, width, shownEnd, colour};
  // A repaint always draws all: the surface it draws on was cleared, whatever was recorded.
  BandChange change = Changes(band);
  if (colourCode == kColourRepaint) change = BandChange::kEdgeAndFill;
  if (change == BandChange::kNone) return;
  if (change == BandChange::kEdgeAndFill) platform::DrawBumpEdge(dialog, platform::Rect{0, top, width, top + 24});
  // The fill covers columns 2 to x - 1 and rows top + 2 to top + 21, inside the edge.
  if (x > 2) platform::FillSolidRect(dialog, platform::Rect{2, top + 2, x, top + 22}, ColourOf(colour));
}

}  // namespace keld
