#pragma once
// The frame-to-frame times of a run, kept as a histogram in tenths of a millisecond (up to a
// quarter of a second; longer frames count as that), so the log can say at the end how smooth the
// run was without keeping every frame or touching the heap while the game runs.
#include <array>
#include <cstdint>

namespace pk {

class FramePacing {
 public:
  void Add(int64_t micros);
  int64_t count() const { return count_; }
  // The time that `fraction` (0..1) of the frames took at most, in milliseconds; 0 with no frames.
  double PercentileMs(double fraction) const;
  double longestMs() const { return static_cast<double>(longestUs_) / 1000.0; }

  static constexpr int64_t kStepUs = 100;
  static constexpr int kSteps = 2500;  // 250 ms

 private:
  std::array<uint32_t, kSteps + 1> steps_{};
  int64_t count_ = 0;
  int64_t longestUs_ = 0;
};

}  // namespace pk
