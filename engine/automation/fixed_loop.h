#pragma once
// The frame loop of headless and scripted runs: frames of exactly 1/60 s of game time, as fast as
// the CPU allows (or paced to real time when a window shows them), with the wall clock moving
// with game time so that hours can be scripted in seconds.
#include <atomic>
#include <cstdint>

namespace pk {
class World;
class Platform;
class ManualClock;
}  // namespace pk

namespace pk::automation {

class ScriptRunner;

// Length of frame `index` (from 0): 16666 or 16667 µs, so that every 60 frames make exactly one
// second and game time never drifts from the frame count.
int64_t FixedFrameMicros(int64_t index);

struct FixedLoopOptions {
  int64_t maxFrames = -1;              // stop after this many frames (-1: no limit)
  ManualClock* clock = nullptr;        // advanced by each frame's length
  Platform* platform = nullptr;        // events and presenting (null: nothing to show)
  ScriptRunner* script = nullptr;      // stop when it is over
  const std::atomic<bool>* stop = nullptr;  // set from a signal handler to end the run
  bool realTime = false;               // sleep so that frames come no faster than 60 a second
};

// Runs frames until the limit, the script's end, a quit request, a closed window or `stop`.
// Returns the number of frames run.
int64_t RunFixedLoop(World& world, const FixedLoopOptions& options);

}  // namespace pk::automation
