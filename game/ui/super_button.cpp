#include "game/ui/super_button.h"

#include "engine/core/object.h"
#include "game/ui/sound_manager.h"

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
  object().localScale = startSize * kPressScale;
  if (SoundManager* sound = SoundManager::Instance) {
    if (clip) sound->PlayClip(clip, 1, 1);
    else sound->PlayClip(sound->clickSound, SoundManager::kClickVolume, 1);
  }
}

void SuperButton::OnPointerUp(const pk::PointerEvent& e) {
  Button::OnPointerUp(e);
  object().localScale = startSize;
}

void SuperButton::OnPointerExit(const pk::PointerEvent& e) {
  Button::OnPointerExit(e);
  object().localScale = startSize;
}

}  // namespace pufkin
