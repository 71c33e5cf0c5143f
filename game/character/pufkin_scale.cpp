/*
 * Holds the current scale mode in one shared component and applies it to the parts under the
 * finger. Each dragged part reads the multiplier through PufkinScale::Instance every frame, so a
 * mode change takes effect in the middle of a drag.
 */
#include "game/character/pufkin_scale.h"

#include <nlohmann/json.hpp>

#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"

namespace pufkin {

void PufkinScale::Awake() { Instance = this; }

// Switching scaling off only zeroes the multiplier; the shapes stay as they are until
// SetEnableTriggers(false).
void PufkinScale::_SetScaleFactor_(int scaleFactor) {
  if (scaleFactor == 1 || scaleFactor == -1) {
    SetEnableTriggers(true);
    scaleMult = scaleFactor == 1 ? kGrow : kShrink;
  } else {
    scaleMult = 0;
  }
}

void PufkinScale::SetEnableTriggers(bool isActive) {
  for (auto& h : scaleColliders)
    if (pk::Collider* c = h.Get()) c->SetEnabled(isActive);
}

void PufkinScale::Dump(nlohmann::json& out) const {
  out["scaleMult"] = scaleMult;
  int on = 0;
  for (auto& h : scaleColliders)
    if (pk::Collider* c = h.Get(); c && c->enabled()) ++on;
  out["scaleColliders"] = static_cast<int>(scaleColliders.size());
  out["scaleCollidersOn"] = on;
}

// Only x is tested, though all three axes are multiplied. A step that would cross a bound is
// refused, not clamped: 1.99 * 1.01 = 2.0099, so with maxScale 2 the part stays at 1.99.
bool Scalable::ScaleStep(float scaleMult) {
  if (scaleMult == 0) return false;
  pk::Object& o = object();
  const float s = o.localScale.x * scaleMult;
  if (!(s > minScale && s < maxScale)) return false;
  o.localScale = o.localScale * scaleMult;
  return true;
}

void Scalable::Update(const pk::Time&) {
  if (!dragged_) return;
  // Ends the drag even when the release never reached this part.
  if (!world().input().pointerHeld()) {
    dragged_ = false;
    return;
  }
  if (PufkinScale* scale = PufkinScale::Instance.Get()) ScaleStep(scale->scaleMult);
}

void Scalable::Dump(nlohmann::json& out) const {
  out["minScale"] = minScale;
  out["maxScale"] = maxScale;
  out["scale"] = object().localScale.x;
  out["dragged"] = dragged_;
}

}  // namespace pufkin
