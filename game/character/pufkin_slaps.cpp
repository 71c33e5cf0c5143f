/*
 * Turns a press on a slap target into a punch animation, a slap sound and now and then a spoken
 * reply. PunchTrigger finds the PufkinSlaps component on the same object as the PufkinAnimation
 * instance and calls the punch for its type; that instance also speaks the replies. A head punch
 * goes through at any time, while a stomach punch is dropped unless isFree() holds. The event with
 * the finger's position goes out after the punch call.
 */
#include "game/character/pufkin_slaps.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "game/character/pufkin_animation.h"
#include "game/ui/gui_window.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

// Screens over the room switch the slap targets off, the gameplay screen back on.
void PufkinSlaps::Awake() { GUIWindow::slapTriggersWanted.Subscribe(this, &PufkinSlaps::SetEnableTriggers); }

void PufkinSlaps::Start() { animator_ = object().GetComponent<pk::Animator>(); }

// Looks the animator up again whenever the handle is empty, so a punch that comes before Start()
// can still find it.
pk::Animator* PufkinSlaps::Anim() {
  if (!animator_.Get()) animator_ = object().GetComponent<pk::Animator>();
  return animator_.Get();
}

bool PufkinSlaps::isFree() const { return IsPufkinFree(animator_.Get() ? animator_.Get() : object().GetComponent<pk::Animator>()); }

void PufkinSlaps::PlayRandom(const std::vector<pk::AudioClipPtr>& clips) {
  if (clips.empty() || !SoundManager::Instance) return;
  int i = world().random().Range(0, static_cast<int>(clips.size()));
  SoundManager::Instance->PlayClip(clips[static_cast<size_t>(i)], 1, 1);
}

void PufkinSlaps::MaybeAnswerBack() {
  // One draw in four passes: Range gives 0 to 3 and only 2 goes on.
  if (world().random().Range(0, 4) != 2 || sukaClips.empty()) return;
  PufkinAnimation* anim = PufkinAnimation::Instance.Get();
  if (!anim) return;
  int i = world().random().Range(0, static_cast<int>(sukaClips.size()));
  anim->SayClip(sukaClips[static_cast<size_t>(i)]);
}

void PufkinSlaps::DoHeadPunch() {
  if (pk::Animator* a = Anim()) a->SetTrigger("PunchHead");
  PlayRandom(slapClipsHead);
  MaybeAnswerBack();
}

void PufkinSlaps::DoStomachPunch() {
  if (!isFree()) return;
  if (pk::Animator* a = Anim()) a->SetTrigger("PunchStomach");
  MaybeAnswerBack();
  PlayRandom(slapClipsStomach);
}

void PufkinSlaps::SetEnableTriggers(bool isActive) {
  for (auto& t : triggers)
    if (pk::Object* o = t.Get()) o->SetActive(isActive);
}

void PufkinSlaps::Dump(nlohmann::json& out) const {
  bool on = false;
  for (auto& t : triggers)
    if (t.Get() && t.Get()->activeSelf()) on = true;
  out["triggersOn"] = on;
  out["isFree"] = isFree();
}

void PunchTrigger::OnPointerDown(const pk::PointerEvent& e) {
  PufkinAnimation* anim = PufkinAnimation::Instance.Get();
  if (!anim) return;
  PufkinSlaps* slaps = anim->object().GetComponent<PufkinSlaps>();
  if (!slaps) return;
  if (triggerType == 0) {
    slaps->DoHeadPunch();
    slapped.Publish(e.position);
  } else if (triggerType == 1) {
    // Read before the call, because the punch trigger itself may leave him busy.
    const bool lands = slaps->isFree();  // a busy Pufkin ignores a stomach slap
    slaps->DoStomachPunch();
    if (lands) slapped.Publish(e.position);
  }
}

}  // namespace pufkin
