#pragma once
// Slaps: tapping Pufkin's head or stomach plays a punch animation and a slap sound, and now and
// then he answers back. The slap targets are switched on and off together; the room switches
// them off while any screen other than the gameplay screen is open.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/handle.h"

namespace pk {
class Animator;
class Object;
}  // namespace pk

namespace pufkin {

class PufkinSlaps final : public pk::Component {
 public:
  // --- designer-set
  std::vector<pk::Handle<pk::Object>> triggers;  // the slap targets (each with a PunchTrigger)
  std::vector<pk::AudioClipPtr> slapClipsHead;
  std::vector<pk::AudioClipPtr> slapClipsStomach;
  std::vector<pk::AudioClipPtr> sukaClips;  // the replies

  bool isFree() const;
  void DoHeadPunch();     // always: a head slap interrupts whatever he does
  void DoStomachPunch();  // only while he is free
  void SetEnableTriggers(bool isActive);
  void EnableSlaps() { SetEnableTriggers(true); }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  pk::Animator* Anim();
  void MaybeAnswerBack();
  void PlayRandom(const std::vector<pk::AudioClipPtr>& clips);

  pk::Handle<pk::Animator> animator_;
};

// A slap target: type 0 the head, 1 the stomach; any other type does nothing.
class PunchTrigger final : public pk::Component {
 public:
  int triggerType = 0;
  // A slap that landed, at the finger's screen point (pixels, origin bottom left): the room
  // shows its burst of stars there.
  static inline pk::Event<pk::Vec2> slapped;

 protected:
  void OnPointerDown(const pk::PointerEvent&) override;
};

}  // namespace pufkin
