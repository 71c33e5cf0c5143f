/*
 * Turns physics contacts into thumps. Each fixed step adds to a timer, and a contact must pass the
 * quiet time and then the force limit before one clip is picked at random and played.
 */
#include "game/character/ragdoll_element.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

void RagdollElement::FixedUpdate(const pk::Time& time) { timer_ += time.fixedDeltaTime; }

bool RagdollElement::Impact(pk::Vec3 impulse, float stepSeconds) {
  // The timer starts at 0, so a new part is also silent for its first 0.2 s of fixed steps.
  if (timer_ <= kQuietSeconds) return false;
  // Restarted before the force is known: a weak touch silences a hard one that follows within 0.2
  // s.
  timer_ = 0;
  if (stepSeconds <= 0) return false;
  // An impulse of 1.5 over 0.02 s is a force of 75, above a limit of 60. The z part is not looked
  // at.
  const float fx = impulse.x / stepSeconds, fy = impulse.y / stepSeconds;
  const float limit = static_cast<float>(minForce);
  return std::fabs(fx) > limit || std::fabs(fy) > limit;
}

void RagdollElement::OnCollisionEnter(const pk::ContactEvent& e) {
  if (!Impact(e.impulseVector, world().time().fixedDeltaTime)) return;
  SoundManager* sound = SoundManager::Instance.Get();
  if (!sound) return;
  // Counted before the clip check, so a part without clips still counts its impacts.
  ++impacts_;
  if (clips.empty()) return;
  const auto& clip = clips[static_cast<size_t>(world().random().Range(0, static_cast<int>(clips.size())))];
  sound->PlayClip(clip, 1, 1);
}

void RagdollElement::Dump(nlohmann::json& out) const {
  out["minForce"] = minForce;
  out["clips"] = static_cast<int>(clips.size());
  out["timer"] = timer_;
  out["impacts"] = impacts_;
}

}  // namespace pufkin
