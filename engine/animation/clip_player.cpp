#include "engine/animation/clip_player.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"

namespace pk {

void ClipPlayer::Play() {
  if (!clip) {
    Stop();
    return;
  }
  if (clip != playingClip_ || !binding_) {
    playingClip_ = clip;
    binding_ = nullptr;
    for (Bound& b : bound_)
      if (b.clip == clip) binding_ = b.binding.get();
    if (!binding_) {
      // A few are kept (a player given ever new clips would otherwise keep them all).
      if (bound_.size() >= kKeptBindings) bound_.erase(bound_.begin());
      // The bones' values now are the rest pose of what this clip leaves alone.
      auto binding = std::make_unique<detail::PoseBinding>();
      binding->Bind(object(), {playingClip_}, object().Path());
      binding_ = binding.get();
      bound_.push_back({clip, std::move(binding)});
    }
  }
  time_ = 0;
  playing_ = true;
  Evaluate(0);
}

void ClipPlayer::Stop() { playing_ = false; }

void ClipPlayer::Evaluate(float dt) {
  if (!playing_ || !playingClip_ || !binding_) return;
  time_ += dt * speed;
  binding_->RestPose(pose_);
  binding_->Sample(*playingClip_, playingClip_->LocalTime(time_), pose_);
  binding_->Apply(pose_);
}

void ClipPlayer::Start() {
  if (playAutomatically && clip && !playing_) Play();
}

void ClipPlayer::Update(const Time& time) { Evaluate(time.deltaTime); }

void ClipPlayer::Dump(nlohmann::json& out) const {
  out["clip"] = playingClip_ ? playingClip_->name : "";
  out["playing"] = playing_;
  out["time"] = time_;
}

}  // namespace pk
