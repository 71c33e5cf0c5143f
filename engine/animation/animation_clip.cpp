#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

namespace pk {

namespace {

Vec3 Hermite(Vec3 p0, Vec3 m0, Vec3 p1, Vec3 m1, float s) {
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return p0 * h00 + m0 * h10 + p1 * h01 + m1 * h11;
}

}  // namespace

Vec3 AnimationCurve::Evaluate(float t, bool loop, float length) const {
  if (keys.empty()) return {};
  // NaN (a speed gone bad) fails every comparison: hold the first key rather than search past the end.
  if (keys.size() == 1 || !(t > keys.front().time)) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // Index of the key at or before t; key counts are small, but curves are sampled every frame.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  size_t i1 = static_cast<size_t>(it - keys.begin());
  size_t i0 = i1 - 1;
  const Keyframe& k0 = keys[i0];
  const Keyframe& k1 = keys[i1];
  float span = k1.time - k0.time;
  if (span <= 0) return k1.value;
  float s = (t - k0.time) / span;
  switch (interp) {
    case KeyInterp::Step: return k0.value;
    case KeyInterp::Linear: return Lerp(k0.value, k1.value, s);
    case KeyInterp::Smooth: break;
  }
  const size_t n = keys.size();
  // Catmull-Rom slopes (per second), scaled to this segment. One-shot clips ease in and out of
  // their first and last pose; loops look across the seam (the last key repeats the first).
  auto slope = [&](size_t i) -> Vec3 {
    if (i == 0 || i == n - 1) {
      if (!loop || n < 3 || length <= 0) return {};
      const Keyframe& prev = keys[n - 2];
      const Keyframe& next = keys[1];
      float dt = (next.time) + (length - prev.time);
      return dt > 0 ? (next.value - prev.value) / dt : Vec3{};
    }
    float dt = keys[i + 1].time - keys[i - 1].time;
    return dt > 0 ? (keys[i + 1].value - keys[i - 1].value) / dt : Vec3{};
  };
  return Hermite(k0.value, slope(i0) * span, k1.value, slope(i1) * span, s);
}

AnimationClip& AnimationClip::Add(std::string path, AnimProperty property, std::vector<Keyframe> keys,
                                  KeyInterp interp) {
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  AnimationCurve c;
  c.path = std::move(path);
  c.property = property;
  c.interp = interp;
  c.keys = std::move(keys);
  curves.push_back(std::move(c));
  return *this;
}

AnimationClip& AnimationClip::Position(std::string path, std::vector<Keyframe> keys, KeyInterp interp) {
  return Add(std::move(path), AnimProperty::Position, std::move(keys), interp);
}
AnimationClip& AnimationClip::Rotation(std::string path, std::vector<Keyframe> keys, KeyInterp interp) {
  return Add(std::move(path), AnimProperty::Rotation, std::move(keys), interp);
}
AnimationClip& AnimationClip::Scale(std::string path, std::vector<Keyframe> keys, KeyInterp interp) {
  return Add(std::move(path), AnimProperty::Scale, std::move(keys), interp);
}
AnimationClip& AnimationClip::Float(std::string path, std::string floatName, std::vector<std::pair<float, float>> keys,
                                    KeyInterp interp) {
  std::vector<Keyframe> k;
  k.reserve(keys.size());
  for (auto& [t, v] : keys) k.push_back({t, Vec3{v, 0, 0}});
  Add(std::move(path), AnimProperty::Float, std::move(k), interp);
  curves.back().floatName = std::move(floatName);
  return *this;
}

float AnimationClip::LocalTime(float t) const {
  if (length <= 0) return 0;
  if (loop) {
    float w = std::fmod(t, length);
    return w < 0 ? w + length : w;
  }
  return std::clamp(t, 0.0f, length);
}

const AnimationCurve* AnimationClip::FindCurve(std::string_view path, AnimProperty property) const {
  for (const auto& c : curves)
    if (c.path == path && c.property == property) return &c;
  return nullptr;
}

}  // namespace pk
