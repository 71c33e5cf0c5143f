/*
 * Switches on the eye object whose index matches the chosen type, holds it under a lock when
 * timed, and passes eye movements to the animator.
 */
#include "game/character/eyes_controller.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/object.h"

namespace pufkin {

void EyesController::SetEyes(EyesType type, float time) {
  if (lockEmo_) return;
  prevType = currentType;
  currentType = type;
  for (size_t i = 0; i < eyessObjects.size(); ++i)
    if (pk::Object* o = eyessObjects[i].Get()) o->SetActive(static_cast<int>(i) == static_cast<int>(type));
  if (time > 0) {
    lockEmo_ = true;
    Invoke(&EyesController::BackToPrev, time);
  }
}

void EyesController::BackToPrev() {
  // The lock must be off before SetEyes runs, or the timed eyes would stay on.
  lockEmo_ = false;
  currentType = prevType;
  SetEyes(prevType, 0);
}

void EyesController::MoveEyes(std::string_view howToMove) {
  pk::Animator* a = anim.Get();
  // Without a controller there is no trigger to set.
  if (!a || !a->controller()) return;
  a->SetTrigger(howToMove);
}

void EyesController::Dump(nlohmann::json& out) const {
  out["currentType"] = ToString(currentType);
  out["prevType"] = ToString(prevType);
  out["locked"] = lockEmo_;
}

}  // namespace pufkin
