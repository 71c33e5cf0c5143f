#include "engine/core/frame_pacing.h"

#include <algorithm>
#include <cmath>

namespace pk {

void FramePacing::Add(int64_t micros) {
  micros = std::max<int64_t>(0, micros);
  // Rounded to the nearest step, so 16.7 ms counts as 16.7.
  const int64_t step = std::min<int64_t>((micros + kStepUs / 2) / kStepUs, kSteps);
  ++steps_[static_cast<size_t>(step)];
  ++count_;
  longestUs_ = std::max(longestUs_, micros);
}

double FramePacing::PercentileMs(double fraction) const {
  if (count_ == 0) return 0;
  // The smallest step with at least that share of the frames at or below it.
  const int64_t wanted = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::clamp(fraction, 0.0, 1.0) * count_)));
  int64_t seen = 0;
  for (int s = 0; s <= kSteps; ++s) {
    seen += steps_[static_cast<size_t>(s)];
    if (seen >= wanted) return static_cast<double>(s * kStepUs) / 1000.0;
  }
  return static_cast<double>(kSteps * kStepUs) / 1000.0;
}

}  // namespace pk
