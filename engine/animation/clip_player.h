#pragma once
// Plays one clip at a time on its object and the bones below it: no states, no blending. The
// clip can be swapped at any time; Play() starts the current clip from its beginning. Looping
// clips run until stopped; one-shot clips hold their last frame.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/pose_binding.h"
#include "engine/core/component.h"

namespace pk {

class ClipPlayer final : public Component {
 public:
  ClipPlayer() = default;
  // A copy takes the designer-set fields only.
  ClipPlayer(const ClipPlayer& other)
      : Component(other), clip(other.clip), playAutomatically(other.playAutomatically), speed(other.speed) {}

  AnimationClipPtr clip;          // the current clip
  bool playAutomatically = true;  // start `clip` on the first frame
  float speed = 1;

  void Play();
  void Stop();  // stays in the pose it reached
  bool isPlaying() const { return playing_; }
  // The clip that is playing now (clip may have been swapped since Play).
  const AnimationClipPtr& playingClip() const { return playingClip_; }
  float time() const { return time_; }

  // Advances by `dt` scaled seconds and writes the pose (Update does this each frame).
  void Evaluate(float dt);

  std::string TypeName() const override { return "ClipPlayer"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const Time& time) override;

 private:
  // A binding for each clip played so far: a player that swaps between two clips (a mouth
  // talking and shut) finds its bones once, not at every swap.
  struct Bound {
    AnimationClipPtr clip;
    std::unique_ptr<detail::PoseBinding> binding;
  };
  static constexpr size_t kKeptBindings = 4;
  std::vector<Bound> bound_;
  AnimationClipPtr playingClip_;
  detail::PoseBinding* binding_ = nullptr;  // playingClip_'s, in bound_
  detail::Pose pose_;
  float time_ = 0;
  bool playing_ = false;
};

}  // namespace pk
