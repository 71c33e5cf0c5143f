/*
 * Runs the world in frames of fixed length until something asks it to stop. Each pass checks the
 * stop reasons, gives the script and the platform their turn, then runs the frame and moves the
 * clock by the same length.
 */
#include "engine/automation/fixed_loop.h"

#include <chrono>
#include <thread>

#include "engine/automation/script.h"
#include "engine/automation/script_runner.h"
#include "engine/core/platform.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace pk::automation {

int64_t FixedFrameMicros(int64_t index) {
  // The difference of two rounded-down running totals: frames 0, 1 and 2 get 16666, 16667 and
  // 16667, together 50000.
  return (index + 1) * kMicrosPerSecond / kFramesPerSecond - index * kMicrosPerSecond / kFramesPerSecond;
}

int64_t RunFixedLoop(World& world, const FixedLoopOptions& options) {
  using SteadyClock = std::chrono::steady_clock;
  int64_t frames = 0;
  auto due = SteadyClock::now();
  for (;;) {
    if (options.stop && options.stop->load()) break;
    if (options.maxFrames >= 0 && frames >= options.maxFrames) break;
    if (options.script && !options.script->BeforeFrame()) break;
    if (options.platform && !options.platform->PumpEvents(world)) break;
    const int64_t us = FixedFrameMicros(frames);
    world.Frame(us);
    if (options.clock) options.clock->Advance(us);
    if (options.platform) options.platform->Present(world);
    ++frames;
    if (world.quitRequested()) break;
    if (options.realTime) {
      // Counted from the last due time, not from now, so a late wake-up shortens the next sleep.
      due += std::chrono::microseconds(us);
      auto now = SteadyClock::now();
      if (due > now) std::this_thread::sleep_until(due);
      else due = now;  // a slow frame is not made up by rushing the next ones
    }
  }
  return frames;
}

}  // namespace pk::automation
