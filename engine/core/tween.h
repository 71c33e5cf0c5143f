#pragma once
// Tweens: small values that move, locally move or scale an object (or drive any float) to a target
// over a duration. Owned by the object they act on: destroying the object ends them.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/time.h"

namespace pk {

enum class Ease : uint8_t { Linear, InQuad, OutQuad, InOutQuad, OutCubic, OutBack, InOutSine };
float ApplyEase(Ease ease, float t);

struct TweenOptions {
  Ease ease = Ease::OutQuad;
  float delay = 0;              // seconds before it starts
  bool unscaled = false;        // run on unscaled time (screens animate while the game is paused)
  std::function<void()> onComplete = nullptr;
};

using TweenId = uint64_t;

enum class TweenKind : uint8_t { Move, LocalMove, Scale, Value };

struct Tween {
  TweenId id = 0;
  TweenKind kind = TweenKind::Value;
  Handle<Object> target;
  Vec3 from, to;
  float fromValue = 0, toValue = 0;
  std::function<void(float)> onValue;
  float duration = 0;
  float elapsed = 0;
  bool started = false;
  bool killed = false;
  TweenOptions options;
};

// A world's running tweens; the frame advances them after the delayed calls.
class TweenRunner {
 public:
  TweenRunner() { tweens_.reserve(32); }
  TweenId Add(Tween t);
  void Kill(TweenId id);
  void KillAll(const Handle<Object>& target);
  [[nodiscard]] bool IsRunning(TweenId id) const;
  // Advances every tween by this frame's (scaled or unscaled) delta; finished ones call their
  // onComplete, and tweens added from there start on the next pass.
  void Run(const Time& time);

 private:
  static void Apply(Tween& t, float k);

  std::vector<Tween> tweens_;
  TweenId nextId_ = 1;
};

}  // namespace pk
