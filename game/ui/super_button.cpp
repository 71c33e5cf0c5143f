#include "game/ui/super_button.h"

#include "engine/core/object.h"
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
  object().localScale = startSize * kPressScale;
  shrunk_ = true;
  if (SoundManager* sound = SoundManager::Instance.Get()) {
    if (clip) sound->PlayClip(clip, 1, 1);
    else sound->PlayClip(sound->clickSound, SoundManager::kClickVolume, 1);
  }
}

void SuperButton::OnPointerUp(const pk::PointerEvent& e) {
  Button::OnPointerUp(e);
  Restore();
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
}

void SuperButton::Restore() {
  object().localScale = startSize;
  shrunk_ = false;
}

}  // namespace pufkin
