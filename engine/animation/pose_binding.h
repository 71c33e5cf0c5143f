#pragma once
// Ties clips' curves to the bones below an animated object and writes sampled poses back.
// Shared by Animator and ClipPlayer; not for game code.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Object;
}

namespace pk::detail {

struct BonePose {
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::One();
};

struct Pose {
  std::vector<BonePose> bones;
  std::vector<float> floats;
};

class PoseBinding {
 public:
  enum : uint8_t { kPos = 1, kRot = 2, kScale = 4 };

  // Finds every bone the clips name below `root` and records the bones' current local values as
  // the rest pose. Bones that are missing are logged once and left out.
  void Bind(Object& root, const std::vector<AnimationClipPtr>& clips, std::string_view owner);
  void Clear();
  bool bound() const { return bound_; }

  size_t boneCount() const { return bones_.size(); }
  const std::vector<std::string>& floatNames() const { return floatNames_; }
  int FloatIndex(std::string_view name) const;

  void RestPose(Pose& pose) const;
  // Writes the clip's curves at clip time `t` into `pose` (replacing those properties).
  void Sample(const AnimationClip& clip, float t, Pose& pose) const;
  // Adds the clip's curves at `t` as offsets, scaled by `weight`.
  void SampleAdditive(const AnimationClip& clip, float t, float weight, Pose& pose) const;
  // a := lerp(a, b, w) for every bone and float.
  static void Blend(Pose& a, const Pose& b, float w);
  // Writes the animated properties of every bone that still exists.
  void Apply(const Pose& pose) const;
  void RestoreRest() const;

 private:
  struct Bone {
    Handle<Object> object;
    BonePose rest;
    uint8_t animated = 0;
  };
  // For each curve of a clip: the bone (or float channel) it drives, -1 when unbound.
  const std::vector<int>* Map(const AnimationClip& clip) const;

  std::vector<Bone> bones_;
  std::vector<std::string> floatNames_;
  std::unordered_map<const AnimationClip*, std::vector<int>> curveMaps_;
  bool bound_ = false;
};

}  // namespace pk::detail
