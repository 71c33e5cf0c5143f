#pragma once
// Plays an automation script into a running world, frame by frame. The loop that owns the world
// calls BeforeFrame() before each frame; the runner carries out the commands that are due and
// queues their input, and says when the script is over. Mistakes at run time (a missing object, a
// file that cannot be written) are logged as errors and counted, and the script goes on, so one
// run shows every problem; the app turns a non-zero count into a failing exit code.
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/automation/script.h"
#include "engine/core/math.h"
#include "engine/core/time.h"

namespace pk {
class World;
class Object;
class Platform;
}  // namespace pk

namespace pk::automation {

class ScriptRunner {
 public:
  struct Options {
    ManualClock* clock = nullptr;    // jumped by `clock`; without one `clock` is an error
    Platform* platform = nullptr;    // takes `screenshot`s; without one they are errors
    std::string baseDir;             // relative file names resolve here; "" = the working dir
  };

  ScriptRunner(World& world, Script script, Options options);

  // Runs the commands due before the next frame. True: run a frame now. False: the script is
  // over (its last command ran, or `quit`).
  bool BeforeFrame();
  bool finished() const { return finished_; }
  int errorCount() const { return errors_; }

  // Where a pointer must go to hit the target, in pixels from the bottom left. False (with the
  // reason in `error`) when a path names no object or the object has no place on the screen.
  static bool ScreenPoint(const World& world, const Target& target, Vec2& outPx, std::string& error);

 private:
  // What a command expands to: something to do now, then frames to let run.
  struct Step {
    std::function<void()> action;
    int64_t frames = 0;
  };

  void Execute(const Command& cmd);
  // Queues move `i` of a drag's `n`; each move queues the next when it runs, so a long drag
  // costs one step at a time, not one per frame up front.
  void QueueDragMove(Vec2 from, Vec2 to, int64_t i, int64_t n);
  void Fail(const Command& cmd, const std::string& message);
  std::string Resolve(const std::string& file) const;
  bool Resolve(const Command& cmd, const Target& target, Vec2& px);

  World& world_;
  Script script_;
  Options options_;
  size_t next_ = 0;
  std::deque<Step> steps_;
  bool finished_ = false;
  bool pressed_ = false;
  Vec2 pointer_;
  int errors_ = 0;
};

// The automation dump: World::Dump's scenes, store and objects, plus "frame" and "time".
void BuildDump(const World& world, nlohmann::json& out);
// Writes the dump as one JSON file (replacing it whole, so a reader never sees half of it).
// False, with an error line logged, when it cannot be written.
bool WriteDump(const World& world, const std::string& path);

}  // namespace pk::automation
