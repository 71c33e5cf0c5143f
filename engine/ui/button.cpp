/*
 * Turns pointer events into a pressed look and a click. The handlers keep pressed_ (a press began
 * here) and inside_, which together pick the tint, while the click comes from the tap and ignores
 * both flags. Update reapplies the tint, so changes to interactable or the colours show without a
 * pointer event.
 */
#include "engine/ui/button.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace pk {

Graphic* Button::Target() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return object().GetComponent<Graphic>();
}

void Button::ApplyTint() {
  Graphic* g = Target();
  if (!g) return;
  if (transition == Transition::None) {
    g->tint = Color::White();
    return;
  }
  g->tint = !IsInteractable() ? disabledColor : isPressed() ? pressedColor : normalColor;
}

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerDown(const PointerEvent&) {
  if (!IsInteractable()) return;
  pressed_ = true;
  inside_ = true;
  ApplyTint();
}

void Button::OnPointerUp(const PointerEvent&) {
  pressed_ = false;
  inside_ = false;
  ApplyTint();
}

void Button::OnPointerTap(const PointerEvent&) {
  // The world sends the tap only for a release over the pressed object: that is "inside".
  if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerExit(const PointerEvent&) {
  inside_ = false;
  ApplyTint();
}

void Button::OnPointerEnter(const PointerEvent&) {
  // Coming back while still held restores the pressed look; hovering without a press leaves
  // inside_ false.
  inside_ = pressed_;
  ApplyTint();
}

void Button::OnDisable() {
  pressed_ = inside_ = false;
  ApplyTint();
}

void Button::Update(const Time&) { ApplyTint(); }

void Button::Dump(nlohmann::json& out) const {
  out["interactable"] = interactable;
  out["pressed"] = isPressed();
}

}  // namespace pk
