/*
 * Moves the mouth by changing the clip on a clip player and blinks by shifting the eye texture.
 * Talk starts a routine that puts on the talking clip, waits and puts on shutUpClip; StopTalking
 * changes the clip at once but does not end a countdown already running. Update handles the eyes
 * independently, with one timer up to the next blink and one for reopening.
 */
#include "game/character/pufkin_face.h"

#include <nlohmann/json.hpp>

#include "engine/animation/clip_player.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"

namespace pufkin {

void PufkinFace::Talk(float timeLength) {
  StartTalkingRoutine(timeLength);
  PlayMouth();
}

void PufkinFace::StartTalkingRoutine(float timeLength) { StartRoutine(Talking(timeLength)); }

void PufkinFace::PlayMouth() {
  if (pk::ClipPlayer* mouth = mouthAnimation.Get()) mouth->Play();
}

pk::Routine PufkinFace::Talking(float timeLength) {
  if (pk::ClipPlayer* mouth = mouthAnimation.Get()) {
    mouth->clip = talkingClip;
    mouth->Play();
  }
  co_await pk::WaitSeconds{timeLength};
  // Fetched again because the player may have been destroyed during the wait.
  if (pk::ClipPlayer* mouth = mouthAnimation.Get()) {
    mouth->clip = shutUpClip;
    mouth->Play();
  }
}

void PufkinFace::StopTalking() {
  pk::ClipPlayer* mouth = mouthAnimation.Get();
  if (!mouth) return;
  mouth->clip = shutUpClip;
  mouth->Play();
}

bool PufkinFace::talking() const {
  pk::ClipPlayer* mouth = mouthAnimation.Get();
  // Compares the clip being played and not the one assigned, and needs talkingClip set, so two
  // empty clips do not count as talking.
  return mouth && talkingClip && mouth->playingClip() == talkingClip && mouth->isPlaying();
}

void PufkinFace::Update(const pk::Time& time) {
  // Runs before the early return below, which leaves on most frames; placed after it, the eyes
  // would stay shut.
  if (eyesClosedLeft_ > 0) {
    eyesClosedLeft_ -= time.deltaTime;
    if (eyesClosedLeft_ <= 0) SetEyeOffset(kEyesOpenOffset);
  }
  blinkTimer += time.deltaTime;
  if (!(blinkTimer > nextBlibk)) return;
  Blink();
  blinkTimer = 0;
  nextBlibk = static_cast<float>(world().random().Range(3, 10));
}

void PufkinFace::Blink() {
  SetEyeOffset(kEyesClosedOffset);
  eyesClosedLeft_ = kBlinkSeconds;
}

void PufkinFace::SetEyeOffset(pk::Vec2 offset) {
  pk::MeshRenderer* eyes = eyesMesh.Get();
  if (!eyes) return;
  if (pk::Material* m = eyes->material(kEyeMaterial)) m->SetTextureOffset("_MainTex", offset);
}

void PufkinFace::Dump(nlohmann::json& out) const {
  pk::ClipPlayer* mouth = mouthAnimation.Get();
  out["mouthClip"] = mouth && mouth->playingClip() ? mouth->playingClip()->name : "";
  out["talking"] = talking();
  pk::MeshRenderer* eyes = eyesMesh.Get();
  pk::Material* m = eyes ? eyes->material(kEyeMaterial) : nullptr;
  pk::Vec2 o = m ? m->GetTextureOffset("_MainTex") : pk::Vec2{};
  out["eyeOffset"] = {o.x, o.y};
  out["nextBlibk"] = nextBlibk;
}

}  // namespace pufkin
