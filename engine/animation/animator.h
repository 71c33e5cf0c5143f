#pragma once
// Runs an AnimatorController on the object it sits on and the bones below it: advances each
// layer's state by the scaled frame time, takes transitions (trigger, exit time) with a
// cross-fade, and writes the blended pose to the bones. Every property that some clip of the
// controller animates is written each frame; one that the current state's clip leaves alone
// goes back to the pose the bones had when the controller was bound (its rest pose).
//
// Triggers stay set until a transition takes them or ResetTrigger clears them. Like the rest of
// the frame, the animator sees a trigger set by another component's Update in its next update,
// so a state test right after SetTrigger still reports the old state.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/animation/pose_binding.h"
#include "engine/core/component.h"

namespace pk {

class Animator final : public Component {
 public:
  Animator() = default;
  explicit Animator(AnimatorControllerPtr controller) : controller_(std::move(controller)) {}
  // A copy takes the controller and the speed, none of the playing state.
  Animator(const Animator& other) : Component(other), speed(other.speed), controller_(other.controller_) {}

  float speed = 1;  // multiplies the frame time

  const AnimatorControllerPtr& controller() const { return controller_; }
  // Swaps the state machine: the old one's bones go back to their rest pose, every layer starts
  // in its default state and all triggers are cleared.
  void SetController(AnimatorControllerPtr controller);

  void SetTrigger(std::string_view trigger);    // unknown triggers are logged and ignored
  void ResetTrigger(std::string_view trigger);
  bool IsTriggerSet(std::string_view trigger) const;

  // Jumps to a state at once (no cross-fade). False (logged) when the layer has no such state.
  bool Play(std::string_view state, int layer = 0, float normalizedTime = 0);
  bool CrossFade(std::string_view state, float duration, int layer = 0);

  bool IsInState(std::string_view state, int layer = 0) const;
  // "" when there is no controller.
  const std::string& currentStateName(int layer = 0) const;
  // Time in the current state over its clip's length (past 1 for looping clips and finished
  // one-shots); seconds for a state without a clip.
  float normalizedTime(int layer = 0) const;
  bool isInTransition(int layer = 0) const;
  int layerCount() const;

  // A float channel of the current pose (0 when no clip drives it).
  float GetFloat(std::string_view name) const;

  // Advances by `dt` seconds (already scaled) and writes the pose. Update calls it with the
  // frame time times `speed`; tests and tools may call it directly.
  void Evaluate(float dt);

  std::string TypeName() const override { return "Animator"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const Time& time) override;
  void OnDestroy() override;

 private:
  struct LayerRun {
    int current = -1;
    float time = 0;
    int previous = -1;
    float previousTime = 0;
    float fade = 0;
    float fadeDuration = 0;
  };
  void Bind();
  void EnsureBound();
  void Advance(size_t layer, float dt);
  void Enter(size_t layer, int state, float fadeDuration);
  void Compose();
  const AnimatorState* StateAt(size_t layer, int index) const;
  float Normalized(const AnimatorState* state, float time) const;
  bool ConsumeTrigger(const std::string& trigger);

  AnimatorControllerPtr controller_;
  std::vector<LayerRun> layers_;
  std::vector<std::string> triggers_;
  detail::PoseBinding binding_;
  detail::Pose pose_, scratchA_, scratchB_;
};

}  // namespace pk
