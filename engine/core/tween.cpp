/*
 * Advances tweens and offers the World calls that create and kill them. A World call fills in a
 * Tween and hands it to the runner's Add, which gives it an id; each Run then adds the frame's
 * delta, turns elapsed time into a fraction, eases it and applies the result to the target.
 * Killing only sets a flag, and the entries are erased at the end of Run, so callbacks may kill
 * tweens while the list is being walked.
 */
#include "engine/core/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pk {

// The input is clamped to 0..1, but the result may leave that range: OutBack at t = 0.5 gives
// about 1.09, overshooting before it settles at 1.
float ApplyEase(Ease ease, float t) {
  t = Clamp01(t);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    // Both halves give 0.5 at the midpoint, so the curve has no jump there.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::OutCubic: { float u = 1 - t; return 1 - u * u * u; }
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
  }
  return t;
}

// ---------------------------------------------------------------- the runner

TweenId TweenRunner::Add(Tween t) {
  t.id = nextId_++;
  TweenId id = t.id;
  tweens_.push_back(std::move(t));
  return id;
}

// A killed tween stays where it is, without its onComplete being called.
void TweenRunner::Kill(TweenId id) {
  for (auto& t : tweens_)
    if (t.id == id) t.killed = true;
}

void TweenRunner::KillAll(const Handle<Object>& target) {
  for (auto& t : tweens_)
    if (t.target == target) t.killed = true;
}

bool TweenRunner::IsRunning(TweenId id) const {
  for (auto& t : tweens_)
    if (t.id == id && !t.killed) return true;
  return false;
}

void TweenRunner::Apply(Tween& t, float k) {
  Object* o = t.target.Get();
  if (!o) return;
  switch (t.kind) {
    case TweenKind::Move: o->SetPosition(Lerp(t.from, t.to, k)); break;
    case TweenKind::LocalMove: o->localPosition = Lerp(t.from, t.to, k); break;
    case TweenKind::Scale: o->localScale = Lerp(t.from, t.to, k); break;
    case TweenKind::Value: if (t.onValue) t.onValue(LerpF(t.fromValue, t.toValue, k)); break;
  }
}

void TweenRunner::Run(const Time& time) {
  // The count is taken before the loop, so tweens added by callbacks wait for the next pass.
  size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    if (tweens_[i].killed) continue;
    Object* o = tweens_[i].target.Get();
    // The target is gone, so the tween ends without calling onComplete.
    if (!o) {
      tweens_[i].killed = true;
      continue;
    }
    if (o->destroyPending()) continue;
    Tween& t = tweens_[i];
    float dt = t.options.unscaled ? time.unscaledDeltaTime : time.deltaTime;
    t.elapsed += dt;
    // elapsed counts the delay as well: with a delay of 0.5 and a duration of 1, an elapsed time
    // of 0.75 gives k = 0.25.
    if (t.elapsed < t.options.delay) continue;
    if (!t.started) {
      t.started = true;
      // The start is read once the delay is over, not when the tween was made, so the object moves
      // on from wherever it is by then. Value tweens keep the fromValue they were given.
      if (t.kind == TweenKind::Move) t.from = o->position();
      else if (t.kind == TweenKind::LocalMove) t.from = o->localPosition;
      else if (t.kind == TweenKind::Scale) t.from = o->localScale;
    }
    // A zero duration skips the division and reaches the target on the first step after the delay.
    float k = t.duration > 0 ? Clamp01((t.elapsed - t.options.delay) / t.duration) : 1.0f;
    Apply(t, ApplyEase(t.options.ease, k));
    if (k >= 1) {
      // Marked before the callback, so IsRunning already says false inside it. The function is
      // moved to a local because adding tweens may reallocate the vector that held it.
      tweens_[i].killed = true;
      auto done = std::move(tweens_[i].options.onComplete);
      if (done) done();  // may add tweens
    }
  }
  std::erase_if(tweens_, [](const Tween& t) { return t.killed; });
}

// ---------------------------------------------------------------- the world's tween calls

namespace {
// Leaves `from` at its default, since Run fills it in when the tween starts.
Tween VectorTween(TweenKind kind, Object& target, Vec3 to, float seconds, TweenOptions options) {
  Tween t;
  t.kind = kind;
  t.target = &target;
  t.to = to;
  t.duration = seconds;
  t.options = std::move(options);
  return t;
}
}  // namespace

TweenId World::TweenMove(Object& target, Vec3 to, float seconds, TweenOptions options) {
  return tweens_.Add(VectorTween(TweenKind::Move, target, to, seconds, std::move(options)));
}

TweenId World::TweenLocalMove(Object& target, Vec3 to, float seconds, TweenOptions options) {
  return tweens_.Add(VectorTween(TweenKind::LocalMove, target, to, seconds, std::move(options)));
}

TweenId World::TweenScale(Object& target, Vec3 to, float seconds, TweenOptions options) {
  return tweens_.Add(VectorTween(TweenKind::Scale, target, to, seconds, std::move(options)));
}

TweenId World::TweenValue(Object& owner, float from, float to, float seconds, std::function<void(float)> onValue,
                          TweenOptions options) {
  Tween t;
  t.kind = TweenKind::Value;
  t.target = &owner;
  t.fromValue = from;
  t.toValue = to;
  t.onValue = std::move(onValue);
  t.duration = seconds;
  t.options = std::move(options);
  return tweens_.Add(std::move(t));
}

void World::KillTween(TweenId id) { tweens_.Kill(id); }

void World::KillTweens(Object& target) { tweens_.KillAll(&target); }

bool World::IsTweening(TweenId id) const { return tweens_.IsRunning(id); }

}  // namespace pk
