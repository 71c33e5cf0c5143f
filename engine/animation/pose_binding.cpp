/*
 * Turns clip curves into bone transforms. Bind resolves each curve once to an index into the bone
 * list or the float list and keeps those indices per clip, so sampling needs no search by path. A
 * frame then runs from RestPose through sampling, and blending where wanted, to Apply, which
 * writes to the objects. A Pose runs parallel to bones_ and floatNames_, so RestPose of the same
 * binding must size it before it is sampled into.
 */
#include "engine/animation/pose_binding.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace pk::detail {

void PoseBinding::Clear() {
  bones_.clear();
  floatNames_.clear();
  curveMaps_.clear();
  bound_ = false;
}

// The rest pose is whatever the bones hold at the moment of the call. Binding again while an
// animation has them displaced makes that displaced pose the new rest.
void PoseBinding::Bind(Object& root, const std::vector<AnimationClipPtr>& clips, std::string_view owner) {
  Clear();
  std::map<std::string, int, std::less<>> byPath;
  for (const auto& clip : clips) {
    if (!clip) continue;
    std::vector<int> map(clip->curves.size(), -1);
    for (size_t i = 0; i < clip->curves.size(); ++i) {
      const AnimationCurve& c = clip->curves[i];
      if (c.property == AnimProperty::Float) {
        auto it = std::find(floatNames_.begin(), floatNames_.end(), c.floatName);
        if (it == floatNames_.end()) {
          floatNames_.push_back(c.floatName);
          it = floatNames_.end() - 1;
        }
        // Float channels and bones are numbered separately, both from 0, so an index means
        // something only together with the curve's property.
        map[i] = static_cast<int>(it - floatNames_.begin());
        continue;
      }
      auto found = byPath.find(c.path);
      int index;
      if (found != byPath.end()) {
        index = found->second;
      } else {
        // An empty path means the animated object itself.
        Object* bone = c.path.empty() ? &root : root.FindChild(c.path);
        if (!bone) {
          Log::Warning("Animation on ", owner, ": clip ", clip->name, " moves ", c.path, ", which is not there");
          index = -1;
        } else {
          index = static_cast<int>(bones_.size());
          Bone b;
          b.object = bone->handle();
          b.rest = {bone->localPosition, bone->localRotation, bone->localScale};
          bones_.push_back(b);
        }
        // Misses are remembered too, as -1. A bone that is missing but has position, rotation and
        // scale curves is thus searched for and warned about once, not three times.
        byPath.emplace(c.path, index);
      }
      if (index < 0) continue;
      map[i] = index;
      Bone& b = bones_[static_cast<size_t>(index)];
      // The bits add up over the curves of the bound clips: one with a position curve and another
      // with a scale curve give 1 | 4 = 5, and Apply then leaves that bone's rotation alone.
      b.animated |= c.property == AnimProperty::Position ? kPos : c.property == AnimProperty::Rotation ? kRot : kScale;
    }
    // The key is the clip's bare address and nothing here keeps the clip alive, so the owner of
    // the binding must hold on to it, as ClipPlayer does in Bound.
    curveMaps_[clip.get()] = std::move(map);
  }
  bound_ = true;
}

int PoseBinding::FloatIndex(std::string_view name) const {
  for (size_t i = 0; i < floatNames_.size(); ++i)
    if (floatNames_[i] == name) return static_cast<int>(i);
  return -1;
}

const std::vector<int>* PoseBinding::Map(const AnimationClip& clip) const {
  auto it = curveMaps_.find(&clip);
  return it == curveMaps_.end() ? nullptr : &it->second;
}

// Sampling overwrites only what its curves drive, so starting each frame from here keeps the last
// frame's values from lingering in the rest.
void PoseBinding::RestPose(Pose& pose) const {
  pose.bones.resize(bones_.size());
  for (size_t i = 0; i < bones_.size(); ++i) pose.bones[i] = bones_[i].rest;
  pose.floats.assign(floatNames_.size(), 0.0f);
}

void PoseBinding::Sample(const AnimationClip& clip, float t, Pose& pose) const {
  const std::vector<int>* map = Map(clip);
  if (!map) return;
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    // The map has one entry for each curve the clip had at Bind, so the clip's curve list must not
    // grow afterwards.
    int target = (*map)[i];
    if (target < 0) continue;
    const AnimationCurve& c = clip.curves[i];
    Vec3 v = c.Evaluate(t, clip.loop, clip.length);
    switch (c.property) {
      case AnimProperty::Position: pose.bones[static_cast<size_t>(target)].position = v; break;
      case AnimProperty::Rotation: pose.bones[static_cast<size_t>(target)].rotation = Quat::Euler(v); break;
      case AnimProperty::Scale: pose.bones[static_cast<size_t>(target)].scale = v; break;
      case AnimProperty::Float: pose.floats[static_cast<size_t>(target)] = v.x; break;
    }
  }
}

void PoseBinding::SampleAdditive(const AnimationClip& clip, float t, float weight, Pose& pose) const {
  const std::vector<int>* map = Map(clip);
  if (!map || weight <= 0) return;
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    int target = (*map)[i];
    if (target < 0) continue;
    const AnimationCurve& c = clip.curves[i];
    Vec3 v = c.Evaluate(t, clip.loop, clip.length);
    switch (c.property) {
      case AnimProperty::Position: pose.bones[static_cast<size_t>(target)].position += v * weight; break;
      case AnimProperty::Rotation: {
        BonePose& b = pose.bones[static_cast<size_t>(target)];
        // The weight scales the angles before they become a quaternion, so an angle of 90 at
        // weight 0.5 adds 45. Normalizing keeps rounding errors from building up over stacked
        // layers.
        b.rotation = (b.rotation * Quat::Euler(v * weight)).Normalized();
        break;
      }
      case AnimProperty::Scale: {
        // Scales multiply, so no effect means 1, not 0. A curve value of 3 gives a factor of 2 at
        // weight 0.5 and 3 at weight 1.
        Vec3 k = Lerp(Vec3::One(), v, weight);
        BonePose& b = pose.bones[static_cast<size_t>(target)];
        b.scale = Scale(b.scale, k);
        break;
      }
      case AnimProperty::Float: pose.floats[static_cast<size_t>(target)] += v.x * weight; break;
    }
  }
}

void PoseBinding::Blend(Pose& a, const Pose& b, float w) {
  if (w <= 0) return;
  if (w >= 1) {
    a = b;
    return;
  }
  // Stops at the shorter pose; bones that only one side has keep a's value.
  for (size_t i = 0; i < a.bones.size() && i < b.bones.size(); ++i) {
    a.bones[i].position = Lerp(a.bones[i].position, b.bones[i].position, w);
    a.bones[i].rotation = Slerp(a.bones[i].rotation, b.bones[i].rotation, w);
    a.bones[i].scale = Lerp(a.bones[i].scale, b.bones[i].scale, w);
  }
  for (size_t i = 0; i < a.floats.size() && i < b.floats.size(); ++i) a.floats[i] = LerpF(a.floats[i], b.floats[i], w);
}

void PoseBinding::Apply(const Pose& pose) const {
  for (size_t i = 0; i < bones_.size() && i < pose.bones.size(); ++i) {
    // The handle gives null once the object is gone, so bones may be destroyed while the binding
    // lives on.
    Object* o = bones_[i].object.Get();
    if (!o) continue;
    // Properties that no bound clip drives are not written, which leaves them free for game code
    // to move.
    const uint8_t a = bones_[i].animated;
    if (a & kPos) o->localPosition = pose.bones[i].position;
    if (a & kRot) o->localRotation = pose.bones[i].rotation;
    if (a & kScale) o->localScale = pose.bones[i].scale;
  }
}

void PoseBinding::RestoreRest() const {
  for (const Bone& b : bones_) {
    Object* o = b.object.Get();
    if (!o) continue;
    if (b.animated & kPos) o->localPosition = b.rest.position;
    if (b.animated & kRot) o->localRotation = b.rest.rotation;
    if (b.animated & kScale) o->localScale = b.rest.scale;
  }
}

}  // namespace pk::detail
