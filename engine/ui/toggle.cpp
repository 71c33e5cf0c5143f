/*
 * Keeps an on/off state, mirrors it onto the graphic's active flag and reports changes to
 * listeners.
 */
#include "engine/ui/toggle.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"

namespace pk {

void Toggle::SetIsOn(bool on, bool notify) {
  bool changed = on != isOn;
  isOn = on;
  if (Object* g = graphic.Get()) g->SetActive(isOn);
  // Comes last, since a listener may destroy this toggle; listeners already see the new isOn.
  if (changed && notify) onValueChanged.Invoke(isOn);
}

void Toggle::OnEnable() {
  if (Object* g = graphic.Get()) g->SetActive(isOn);
}

void Toggle::OnPointerTap(const PointerEvent&) {
  if (IsInteractable()) SetIsOn(!isOn);
}

void Toggle::Dump(nlohmann::json& out) const { out["isOn"] = isOn; }

}  // namespace pk
