// How smooth a run was: the percentiles the log gives at the end, from a kept histogram.
#include <gtest/gtest.h>

#include "engine/core/frame_pacing.h"

namespace {

TEST(FramePacing, PercentilesOfTheFramesSeen) {
  pk::FramePacing none;
  EXPECT_EQ(none.PercentileMs(0.5), 0) << "no frames, nothing to say";

  // 97 steady frames at 60 a second, two a little late and one long stall.
  pk::FramePacing run;
  for (int i = 0; i < 97; ++i) run.Add(16'667);
  run.Add(18'000);
  run.Add(18'000);
  run.Add(95'000);
  EXPECT_EQ(run.count(), 100);
  struct Case {
    double fraction, ms;
  };
  for (Case c : {Case{0, 16.7}, Case{0.5, 16.7}, Case{0.97, 16.7}, Case{0.98, 18.0}, Case{0.99, 18.0}, Case{1, 95.0}})
    EXPECT_NEAR(run.PercentileMs(c.fraction), c.ms, 1e-9) << c.fraction;
  EXPECT_NEAR(run.longestMs(), 95.0, 1e-9);

  // A frame past the histogram's end counts at its end; the longest keeps its own length.
  run.Add(2'000'000);
  EXPECT_NEAR(run.PercentileMs(1), 250.0, 1e-9);
  EXPECT_NEAR(run.longestMs(), 2000.0, 1e-9);
  run.Add(-5);  // a clock that stepped back counts as no time
  EXPECT_EQ(run.PercentileMs(0), 0);
}

}  // namespace
