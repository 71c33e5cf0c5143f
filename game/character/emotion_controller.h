#pragma once
// Which face expression Pufkin shows. A timed expression (time > 0) locks out every other change
// for its time and then returns to the expression shown before it; the needs keep re-applying
// theirs with time 0, which the lock ignores meanwhile.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/state/types.h"

namespace pk {
class Object;
}

namespace pufkin {

class EmotionController final : public pk::Component {
 public:
  // --- designer-set: one face object per EmotionType value, in the enum's order
  std::vector<pk::Handle<pk::Object>> emoObjects;

  EmotionType prevEmotion = EmotionType::None;
  EmotionType currentEmotion = EmotionType::None;

  // Shows `emoType` (a value without an object hides them all); with time > 0 for that long.
  void SetEmotion(EmotionType emoType, float time);
  void BackToPrev();
  bool locked() const { return lockEmo_; }

  void Dump(nlohmann::json& out) const override;

 private:
  bool lockEmo_ = false;
};

}  // namespace pufkin
