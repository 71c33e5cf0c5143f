/*
 * Turns pointer presses into calls of the bound functions, with a shrink and a click sound;
 * pressed_ pairs each shrink with one growth.
 */
#include "game/character/button_3d.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

void Button3D::OnPointerDown(const pk::PointerEvent&) {
  // A copy: a call may rebind the event (or destroy the button).
  auto calls = interactEvent;
  for (auto& call : calls)
    if (call) call();
  // A second press without a release between them runs the calls again but must not shrink the
  // button twice.
  if (!pressed_) object().localScale = object().localScale * kPressScale;
  pressed_ = true;
  if (SoundManager* sound = SoundManager::Instance.Get()) sound->Click();
}

void Button3D::OnPointerUp(const pk::PointerEvent&) {
  if (!pressed_) return;
  pressed_ = false;
  object().localScale = object().localScale / kPressScale;
}

void Button3D::Dump(nlohmann::json& out) const {
  out["pressed"] = pressed_;
  out["interactEvent"] = static_cast<int>(interactEvent.size());
}

}  // namespace pufkin
