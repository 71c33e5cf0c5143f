/*
 * Schedules idle moves and passes triggers to the animator. Update counts time, draws a move when
 * the delay is over and fires it through SetAnimationTrigger; StartIdle takes the same path on
 * request and restarts the same timer. Both ask the free test first.
 */
#include "game/character/pufkin_animation.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "game/character/pufkin_face.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

bool IsPufkinFree(const pk::Animator* animator) {
  if (!animator) return false;
  const std::string& state = animator->currentStateName(0);
  for (const char* s : PufkinAnimation::kFreeStates)
    if (state == s) return true;
  return false;
}

void PufkinAnimation::Start() {
  Instance = this;
  animator_ = object().GetComponent<pk::Animator>();
}

bool PufkinAnimation::isFree() const { return IsPufkinFree(animator_.Get()); }

void PufkinAnimation::DrawNextDelay() {
  nextRandomAnimationTime = static_cast<float>(world().random().Range(3, 8));
  idleTimer = 0;
}

void PufkinAnimation::Update(const pk::Time& time) {
  if (!idleAnimation) return;
  idleTimer += time.deltaTime;
  if (!(idleTimer > nextRandomAnimationTime)) return;
  // The new delay is drawn before the free test, so a busy Pufkin waits a whole delay again
  // instead of being retried every frame.
  DrawNextDelay();
  if (!isFree() || randomAnimationTriggers.empty()) return;
  // Uniform over the moves other than the last one, so no move plays twice in a row (counted
  // in place: the room's frames allocate nothing).
  const size_t n = randomAnimationTriggers.size();
  size_t last = n;
  for (size_t i = 0; i < n && n > 1; ++i)
    if (randomAnimationTriggers[i] == idleName) last = i;
  // One choice fewer when the last move is in the list. With four moves and last 1, picks 0, 1, 2
  // become 0, 2, 3. A single move leaves last at n and is simply drawn again.
  const int choices = static_cast<int>(last < n ? n - 1 : n);
  size_t pick = static_cast<size_t>(world().random().Range(0, choices));
  if (last < n && pick >= last) ++pick;
  idleName = randomAnimationTriggers[pick];
  ++idleCount;
  SetAnimationTrigger(idleName);
}

bool PufkinAnimation::StartIdle(std::string_view trigger) {
  if (!isFree()) return false;
  idleName = std::string(trigger);
  ++idleCount;
  SetAnimationTrigger(trigger);
  DrawNextDelay();
  return true;
}

void PufkinAnimation::SetAnimationTrigger(std::string_view triggerName) {
  if (pk::Animator* a = animator_.Get()) a->SetTrigger(triggerName);
}

void PufkinAnimation::SayClip(const pk::AudioClipPtr& clipToSay) {
  if (SoundManager* sound = SoundManager::Instance.Get()) sound->Say(clipToSay);
  PufkinFace* face = object().GetComponent<PufkinFace>();
  if (!face) return;
  // A null clip gives length 0 here.
  face->StartTalkingRoutine(clipToSay ? clipToSay->length() : 0.0f);
  face->PlayMouth();
}

void PufkinAnimation::Dump(nlohmann::json& out) const {
  pk::Animator* a = animator_.Get();
  out["state"] = a ? a->currentStateName(0) : "";
  out["isFree"] = isFree();
  out["idleAnimation"] = idleAnimation;
  out["nextRandomAnimationTime"] = nextRandomAnimationTime;
  out["idleName"] = idleName;
  out["idleCount"] = idleCount;
}

}  // namespace pufkin
