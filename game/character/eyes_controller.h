#pragma once
// Which of the four eye states Pufkin shows, with the same timed lock as the expressions, and
// the eye movements ("up") played by the eyes' own state machine.
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/state/types.h"

namespace pk {
class Object;
}  // namespace pk

namespace pufkin {

class EyesController final : public pk::Component {
 public:
  // --- designer-set
  std::vector<pk::Handle<pk::Object>> eyessObjects;  // one per EyesType value, in the enum's order
  pk::Handle<pk::Animator> anim;                     // eye movements; may be empty

  EyesType prevType = EyesType::Simple;
  EyesType currentType = EyesType::Simple;

  void SetEyes(EyesType type, float time);
  // Sets the trigger `howToMove` on the eyes' state machine; nothing without one.
  void MoveEyes(std::string_view howToMove);
  void BackToPrev();
  bool locked() const { return lockEmo_; }

  void Dump(nlohmann::json& out) const override;

 private:
  bool lockEmo_ = false;
};

}  // namespace pufkin
