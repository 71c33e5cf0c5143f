#pragma once
// Keyframed animation of a bone hierarchy: each curve moves one property of one bone (an object
// named by its path below the animated object) over the clip's time. Clips are shared assets:
// many animators and clip players may play the same clip at once.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace pk {

enum class AnimProperty : uint8_t {
  Position,  // local position
  Rotation,  // local rotation, as Euler degrees (easy to author; our poses turn far less than 180)
  Scale,     // local scale
  Float,     // a named float channel (value.x), read back from the player
};

enum class KeyInterp : uint8_t {
  Smooth,  // cubic through the keys (Catmull-Rom tangents; flat at the ends of one-shot clips)
  Linear,
  Step,    // holds each key's value until the next key
};

struct Keyframe {
  float time = 0;
  Vec3 value;
};

struct AnimationCurve {
  std::string path;  // "" is the animated object itself, "Hips/Spine/Head" a bone below it
  AnimProperty property = AnimProperty::Position;
  std::string floatName;  // Float channels only
  KeyInterp interp = KeyInterp::Smooth;
  std::vector<Keyframe> keys;  // sorted by time

  // Value at `t` seconds (clamped to the first and last key). `loop` with `length` makes the
  // smooth tangents wrap, so a looping clip whose last key repeats its first has no kink.
  Vec3 Evaluate(float t, bool loop = false, float length = 0) const;
};

class AnimationClip {
 public:
  AnimationClip() = default;
  AnimationClip(std::string name, float length, bool loop) : name(std::move(name)), length(length), loop(loop) {}

  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  std::vector<AnimationCurve> curves;

  // Authoring helpers: keys as (time, value) pairs, kept in the order given (sorted here).
  AnimationClip& Position(std::string path, std::vector<Keyframe> keys, KeyInterp interp = KeyInterp::Smooth);
  AnimationClip& Rotation(std::string path, std::vector<Keyframe> keys, KeyInterp interp = KeyInterp::Smooth);
  AnimationClip& Scale(std::string path, std::vector<Keyframe> keys, KeyInterp interp = KeyInterp::Smooth);
  AnimationClip& Float(std::string path, std::string name, std::vector<std::pair<float, float>> keys,
                       KeyInterp interp = KeyInterp::Smooth);

  // Time inside the clip for a playing time: wrapped for looping clips, clamped otherwise.
  float LocalTime(float t) const;
  const AnimationCurve* FindCurve(std::string_view path, AnimProperty property) const;

 private:
  AnimationClip& Add(std::string path, AnimProperty property, std::vector<Keyframe> keys, KeyInterp interp);
};

using AnimationClipPtr = std::shared_ptr<const AnimationClip>;

}  // namespace pk
