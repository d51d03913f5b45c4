// The progress bar. It is redrawn only when its percentage changes, so a piece of work reporting
// thousands of steps costs a hundred short writes at most.
#include "tools/progress_bar.h"

#include <chrono>

namespace keldpack {

namespace {

constexpr double kQuietSeconds = 1.0;
constexpr int kBarWidth = 30;

}  // namespace

double ProgressBar::MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProgressBar::ProgressBar(std::string what, bool shown, std::FILE* to, Clock clock)
    : what_(std::move(what)), shown_(shown), to_(to), clock_(std::move(clock)), start_(clock_()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done, uint64_t total) {
  if (!shown_ || finished_ || total == 0) return;
  if (drawnPercent_ < 0 && clock_() - start_ < kQuietSeconds) return;
  if (done > total) done = total;
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == drawnPercent_) return;
  drawnPercent_ = percent;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(to_, "\r%s [%s%s] %3d%%", what_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), percent);
  std::fflush(to_);
}

void ProgressBar::Finish() {
  if (finished_) return;
  finished_ = true;
  if (drawnPercent_ >= 0) {
    std::fputc('\n', to_);
    std::fflush(to_);
  }
}

}  // namespace keldpack
