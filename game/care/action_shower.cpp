/*
 * Lets the player wash Pufkin: one component is the sponge, the other the tap. A press on the
 * sponge sets the hold flag, the fixed step then moves the sponge under the finger, and drag
 * events go to the washing step. That step works only while the tap's flag is on and the sponge's
 * working point lies over the body; it then raises the need, makes a bubble and may speak. The tap
 * component owns the water flag and keeps the water picture and its sound in line with it.
 */
#include "game/care/action_shower.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/character/bear_controller.h"
#include "game/character/eyes_controller.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"

namespace pufkin {

namespace {

float ShowerNeed(const pk::World& world) {
  ValuesController* v = world.FindObjectOfType<ValuesController>();
  // Without a ValuesController the need reads as 0, so OnEnable says washMe and Wash goes on
  // giving level points.
  return v ? v->values[static_cast<size_t>(ActionType::Shower)] : 0;
}
void Say(const pk::AudioClipPtr& clip) {
  if (SoundManager* s = SoundManager::Instance.Get()) s->Say(clip);
}

}  // namespace

void ActionShower::Start() { startSpongePos_ = object().position(); }

void ActionShower::OnEnable() {
  Say(ShowerNeed(world()) > kAlreadyCleanAbove ? already : washMe);
  timer_ = 0;
  nextTime_ = kFirstRemarkAfter;
  if (startSpongePos_.x != 0) object().SetPosition(startSpongePos_);
  // Leaving the shower switches the body shape off; every start switches it on again, so the
  // sponge always has Pufkin to wash.
  if (pk::Collider2D* body = bearCollider.Get()) body->object().SetActive(true);
}

void ActionShower::OnDisable() {
  // The hold ends with the action, so a sponge still pressed on leaving is not held at the next
  // opening.
  isPushed_ = false;
  if (pk::Collider2D* body = bearCollider.Get()) body->object().SetActive(false);
}

void ActionShower::OnPointerDown(const pk::PointerEvent&) { isPushed_ = true; }
void ActionShower::OnPointerUp(const pk::PointerEvent&) { isPushed_ = false; }

void ActionShower::FixedUpdate(const pk::Time&) {
  if (!isPushed_) return;
  // A second way out of the hold: if the release never reached OnPointerUp, the input state ends
  // it here.
  if (!world().input().pointerHeld()) {
    isPushed_ = false;
    return;
  }
  pk::Camera* cam = pk::Camera::Main(world());
  if (!cam) return;
  pk::Vec2 px = world().input().pointerPosition();
  pk::Ray ray = cam->ScreenPointToRay(px);
  // A ray parallel to the sponge's plane never meets it, and the division below would be by nearly
  // zero.
  if (std::fabs(ray.direction.z) < 1e-6f) return;
  // The point under the finger on the sponge's own plane, so it stays under the finger.
  float t = (spongeZ - ray.origin.z) / ray.direction.z;
  // For a ray from z = -10 with direction z 1 and spongeZ -3, t is (-3 + 10) / 1 = 7.
  pk::Vec3 p = ray.At(t);
  object().SetPosition({p.x, p.y, spongeZ});
}

void ActionShower::OnPointerDrag(const pk::PointerEvent&) {
  if (isPushed_) Wash(world().time().deltaTime);
}

void ActionShower::Wash(float deltaTime) {
  pk::Collider2D* body = bearCollider.Get();
  pk::Object* point = spongePos.Get();
  ShowerSwitcher* tap = switcher.Get();
  if (!body || !point || !tap || !tap->isActive) return;
  pk::Vec3 at = point->position();
  pk::Bounds bounds = body->bounds();
  // The probe borrows the body's z, since the sponge moves in a plane of its own and only x and y
  // should decide.
  pk::Vec3 probe{at.x, at.y, body->object().position().z};
  if (!bounds.Contains(probe)) return;
  ValuesController* needs = world().FindObjectOfType<ValuesController>();
  if (needs) needs->AddPoints(ActionType::Shower, kPointsPerStep);
  if (bubblesPrefab) {
    float a = static_cast<float>(world().random().Range(-50, 50)), b = static_cast<float>(world().random().Range(-50, 50));
    pk::Object* bubble = world().Instantiate("Bubble", bubblesPrefab, &body->object());
    bubble->SetPosition({at.x + a / 100, at.y + b / 100, bubbleZ});
    bubble->localRotation = pk::Quat::Identity();
    if (!sprites.empty())
      if (auto* sr = bubble->GetComponent<pk::SpriteRenderer>())
        sr->sprite.texture = sprites[static_cast<size_t>(world().random().Range(0, static_cast<int>(sprites.size())))];
    world().Destroy(bubble, 1);
    ++bubbles_;
    // The sound comes with bubbles 1, 9, 17 and so on; the count is not reset between visits.
    if (bubbles_ % 8 == 1)
      if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(bubbleSound, 0.5f, 1);
  }
  timer_ += deltaTime;
  // The need is read after this step's AddPoints, so the step that brings it to 99 already earns
  // no level points.
  if (ShowerNeed(world()) < kNoPointsFrom) SaveManager::SetLevelPoints(SaveManager::levelPoints() + kLevelPointsPerStep);
  // The draw starts at index 1, so at least two clips are needed. timer_ counts washing time only,
  // as the early returns above skip it.
  if (timer_ > nextTime_ && clips.size() > 1) {
    size_t index = static_cast<size_t>(world().random().Range(1, static_cast<int>(clips.size())));
    const pk::AudioClipPtr& clip = clips[index];
    float length = clip ? clip->length() : 1;
    if (BearController* bear = BearController::Instance.Get())
      if (EyesController* eyes = bear->eyes.Get()) eyes->SetEyes(index == 1 ? EyesType::Lock : EyesType::Emo1, length);
    Say(clip);
    timer_ = 0;
    nextTime_ = static_cast<float>(world().random().Range(0, 10));
  }
}

void ActionShower::Dump(nlohmann::json& out) const {
  out["isPushed"] = isPushed_;
  out["timer"] = timer_;
  out["nextTime"] = nextTime_;
  out["bubblesMade"] = bubbles_;
  pk::Collider2D* body = bearCollider.Get();
  out["bearColliderActive"] = body && body->object().activeInHierarchy();
}

// --- ShowerSwitcher

void ShowerSwitcher::Start() { ShowWater(); }
// Back in the shower with the tap left on, the water sounds again.
void ShowerSwitcher::OnEnable() {
  if (started()) ShowWater();
}

void ShowerSwitcher::OnPointerTap(const pk::PointerEvent&) {
  Toggle();
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(turnSound, 1, 1);
}

void ShowerSwitcher::ShowWater() {
  if (pk::Object* water = object().child(0)) water->SetActive(isActive);
  if (pk::Object* s = waterSound.Get())
    if (auto* src = s->GetComponent<pk::AudioSource>()) {
      src->volume = SaveManager::soundsOn() ? 0.5f : 0;
      // OnEnable also comes here with the tap on; the isPlaying test keeps a running sound from
      // starting over.
      if (isActive && !src->isPlaying()) src->Play();
      if (!isActive) src->Stop();
    }
}

void ShowerSwitcher::Toggle() {
  isActive = !isActive;
  ShowWater();
  if (isActive)
    if (pk::SpriteRenderer* o = outline.Get(); o && o->material) o->material->SetFloat("_OutlineMultiplier", 0);
}

void ShowerSwitcher::FixedUpdate(const pk::Time& time) {
  // The phase grows by 5 radians a second, so one pulse takes 2π / 5, about 1.26 seconds.
  time_ += time.fixedDeltaTime * 5;
  if (pk::SpriteRenderer* o = outline.Get(); o && o->material)
    o->material->SetFloat("_Adjust3", isActive ? 0 : 0.2f * std::sin(time_));
}

void ShowerSwitcher::Dump(nlohmann::json& out) const {
  out["isActive"] = isActive;
  pk::Object* water = object().child(0);
  out["waterShown"] = water && water->activeSelf();
}

}  // namespace pufkin
