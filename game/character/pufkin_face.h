#pragma once
// Pufkin's mouth and eyelids: the mouth clip player switches between the talking clip and the
// closed-mouth clip, and the eyes blink by moving the eye texture of the eye mesh's second
// material: (0, 0.17) shows the closed eyes, (0, -0.1) the open ones.
#include <nlohmann/json_fwd.hpp>

#include "engine/animation/animation_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class ClipPlayer;
class MeshRenderer;
}  // namespace pk

namespace pufkin {

class PufkinFace final : public pk::Component {
 public:
  static constexpr pk::Vec2 kEyesClosedOffset{0, 0.17f};
  static constexpr pk::Vec2 kEyesOpenOffset{0, -0.1f};
  static constexpr float kBlinkSeconds = 0.2f;
  static constexpr size_t kEyeMaterial = 1;

  // --- designer-set
  pk::Handle<pk::ClipPlayer> mouthAnimation;
  pk::Handle<pk::MeshRenderer> eyesMesh;
  pk::AnimationClipPtr talkingClip;
  pk::AnimationClipPtr shutUpClip;

  float blinkTimer = 0;
  float nextBlibk = 0;

  // Moves the mouth for `timeLength` seconds, then closes it. Overlapping calls each run their
  // own countdown, so the mouth closes when the earliest one ends.
  void Talk(float timeLength);
  void StopTalking();
  // The talking countdown alone (SayClip starts it and then plays the mouth player itself).
  void StartTalkingRoutine(float timeLength);
  void PlayMouth();
  void Blink();

  bool talking() const;  // the mouth player is on the talking clip
  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& time) override;

 private:
  pk::Routine Talking(float timeLength);
  // Seconds the eyes stay shut in the blink under way (a timer, not a routine: a routine's frame
  // is a heap allocation every few seconds).
  float eyesClosedLeft_ = 0;
  void SetEyeOffset(pk::Vec2 offset);
};

}  // namespace pufkin
