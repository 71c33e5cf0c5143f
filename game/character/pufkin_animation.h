#pragma once
// Pufkin's animation driver: random idle animations while he is free, named triggers for the
// features that animate him, the free test they ask first, and talking to a voice clip.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Animator;
}

namespace pufkin {

class PufkinAnimation final : public pk::Component {
 public:
  // The live character's driver, set on its first frame. The last character made wins.
  static inline pk::Handle<PufkinAnimation> Instance;

  // The base-layer states in which Pufkin may start something new.
  static constexpr const char* kFreeStates[] = {"stay", "sitting", "dancing", "8_punchHead", "9_punchStoma"};

  // --- designer-set
  std::vector<std::string> randomAnimationTriggers;
  bool idleAnimation = false;  // the room switches idles on when it makes him

  float nextRandomAnimationTime = 0;
  float idleTimer = 0;
  // The idle trigger drawn last ("" before the first); the next draw never repeats it, so two
  // moves in a row always differ.
  std::string idleName;
  int idleCount = 0;  // idles started since he was made

  bool isFree() const;
  // Plays the clip on the voice channel (unless it is busy) and moves the mouth for the clip's
  // length either way.
  void SayClip(const pk::AudioClipPtr& clipToSay);
  void SetAnimationTrigger(std::string_view triggerName);
  // Starts one of the idle moves now (the greeting's wave) and counts it as the last draw, so the
  // scheduler neither repeats it next nor starts another at once. False when he is not free.
  bool StartIdle(std::string_view trigger);
  pk::Animator* animator() const { return animator_.Get(); }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  void DrawNextDelay();
  pk::Handle<pk::Animator> animator_;
};

// True when the animator's base layer is in one of Pufkin's free states.
bool IsPufkinFree(const pk::Animator* animator);

}  // namespace pufkin
