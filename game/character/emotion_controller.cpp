/*
 * Shows one face object at a time by its index; a timed change takes the lock and leaves
 * BackToPrev to undo it.
 */
#include "game/character/emotion_controller.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"

namespace pufkin {

void EmotionController::SetEmotion(EmotionType emoType, float time) {
  if (lockEmo_) return;
  prevEmotion = currentEmotion;
  currentEmotion = emoType;
  for (size_t i = 0; i < emoObjects.size(); ++i)
    if (pk::Object* o = emoObjects[i].Get()) o->SetActive(static_cast<int>(i) == static_cast<int>(emoType));
  if (time > 0) {
    lockEmo_ = true;
    Invoke(&EmotionController::BackToPrev, time);
  }
}

void EmotionController::BackToPrev() {
  // Unlocking comes first, or SetEmotion would return at once; time 0 then takes no new lock.
  lockEmo_ = false;
  currentEmotion = prevEmotion;
  SetEmotion(prevEmotion, 0);
}

void EmotionController::Dump(nlohmann::json& out) const {
  out["currentEmotion"] = ToString(currentEmotion);
  out["prevEmotion"] = ToString(prevEmotion);
  out["locked"] = lockEmo_;
}

}  // namespace pufkin
