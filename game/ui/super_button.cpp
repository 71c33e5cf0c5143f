#include "game/ui/super_button.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/time.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

void SuperButton::Awake() {
  // Also here, not only on the first frame: a button pressed in the frame it was made must not
  // shrink to nothing.
  startSize = object().localScale;
}

void SuperButton::Start() {
  transition = Transition::None;
  startSize = object().localScale;
}

void SuperButton::OnPointerDown(const pk::PointerEvent& e) {
  Button::OnPointerDown(e);
  StopSpring();
  object().localScale = startSize * kPressScale;
  shrunk_ = true;
  if (SoundManager* sound = SoundManager::Instance.Get()) {
    if (clip) sound->PlayClip(clip, 1, 1);
    else sound->PlayClip(sound->clickSound, SoundManager::kClickVolume, 1);
  }
}

void SuperButton::OnPointerUp(const pk::PointerEvent& e) {
  Button::OnPointerUp(e);
  const bool wasShrunk = shrunk_;
  Restore();
  // Only a real let-go springs; a release after dragging off already came back quietly.
  if (wasShrunk) {
    springing_ = true;
    springTime_ = 0;
  }
}

void SuperButton::OnPointerExit(const pk::PointerEvent& e) {
  Button::OnPointerExit(e);
  Restore();
}

// A screen hidden under a held finger never gets the release; without this the button would
// come back shrunk the next time the screen opens.
void SuperButton::OnDisable() {
  Button::OnDisable();
  if (shrunk_) Restore();
  StopSpring();
}

pk::Vec2 SuperButton::SpringAt(float seconds) {
  if (seconds <= 0 || seconds >= kSpringSeconds) return {1, 1};
  // A damped spring let go at its rest size with the press's stored energy: sin starts at 0.
  const float k = seconds / kSpringSeconds;
  const float wobble = kSpringAmount * std::exp(-4.0f * k) * std::sin(2.0f * pk::kPi * 1.5f * k) * (1 - k);
  // Squash and stretch keep the area about the same: wider is also flatter.
  return {1 + wobble, 1 - 0.7f * wobble};
}

// Runs on unscaled time: buttons on a dialog that pauses the room still spring.
void SuperButton::Update(const pk::Time& time) {
  if (!springing_) return;
  const pk::Vec2 f = SpringAt(springTime_);
  object().localScale = {startSize.x * f.x, startSize.y * f.y, startSize.z};
  if (springTime_ >= kSpringSeconds) springing_ = false;
  springTime_ += time.unscaledDeltaTime;
}

void SuperButton::StopSpring() {
  if (!springing_) return;
  springing_ = false;
  object().localScale = startSize;
}

void SuperButton::Restore() {
  object().localScale = startSize;
  shrunk_ = false;
}

}  // namespace pufkin
