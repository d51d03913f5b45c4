// A progress bar on standard error for packing that takes longer than a second.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace keldpack {

class ProgressBar {
 public:
  // Seconds since some fixed point; replaceable for tests.
  using Clock = std::function<double()>;
  static double MonotonicSeconds();

  // `shown`: whether the bar may appear at all (standard error is a terminal). It appears only
  // once a second has passed since construction, so that quick work prints nothing.
  ProgressBar(std::string what, bool shown, std::FILE* to = stderr, Clock clock = MonotonicSeconds);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(uint64_t done, uint64_t total);
  // Ends the bar's line, if one was drawn, so that what follows starts on a line of its own.
  void Finish();

 private:
  std::string what_;
  bool shown_;
  std::FILE* to_;
  Clock clock_;
  double start_;
  int drawnPercent_ = -1;
  bool finished_ = false;
};

}  // namespace keldpack
