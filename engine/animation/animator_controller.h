#pragma once
// The state machine an Animator runs: layers of named states, each playing a clip, joined by
// transitions that fire on a named trigger and/or when the state's clip reaches an exit time.
// A controller is a shared asset (a scene hands the same one to every character it makes); the
// Animator keeps all the playing state.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"

namespace pk {

struct AnimatorTransition {
  std::string destination;
  std::string trigger;       // empty: no trigger needed
  bool hasExitTime = false;  // also (or only) wait for the source state to reach exitTime
  float exitTime = 1;        // normalised time of the source state (1 = the clip's end)
  float duration = 0.15f;    // cross-fade, seconds
  bool canTransitionToSelf = false;  // any-state transitions only
};

struct AnimatorState {
  std::string name;
  AnimationClipPtr clip;  // null: the state holds the rest pose
  float speed = 1;
  std::vector<AnimatorTransition> transitions;
};

enum class LayerBlending : uint8_t {
  Override,  // the layer's clips replace the pose below, by the layer's weight
  Additive,  // the layer's clips are offsets: positions and Euler angles added, scales multiplied
};

struct AnimatorLayer {
  std::string name;
  LayerBlending blending = LayerBlending::Override;
  float weight = 1;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorState> states;
  // Checked before the current state's own transitions, whatever state the layer is in.
  std::vector<AnimatorTransition> anyStateTransitions;

  const AnimatorState* FindState(std::string_view stateName) const;
  int StateIndex(std::string_view stateName) const;  // -1 when absent
};

class AnimatorController {
 public:
  explicit AnimatorController(std::string name = "Controller") : name(std::move(name)) {}

  std::string name;
  std::vector<AnimatorLayer> layers;

  // --- authoring (layer 0 is the base layer and is made on first use)
  AnimatorLayer& AddLayer(std::string layerName, LayerBlending blending = LayerBlending::Override, float weight = 1);
  AnimatorState& AddState(std::string stateName, AnimationClipPtr clip, float speed = 1, int layer = 0);
  // from --trigger--> to
  AnimatorTransition& AddTriggerTransition(std::string_view from, std::string to, std::string trigger,
                                           float duration = 0.15f, int layer = 0);
  // from --(clip done at exitTime)--> to
  AnimatorTransition& AddExitTransition(std::string_view from, std::string to, float exitTime = 1,
                                        float duration = 0.2f, int layer = 0);
  // any state --trigger--> to
  AnimatorTransition& AddAnyStateTransition(std::string to, std::string trigger, float duration = 0.1f,
                                            int layer = 0);

  // True when some transition of some layer listens to this trigger.
  bool HasTrigger(std::string_view trigger) const;
  std::vector<std::string> Triggers() const;
  // Problems a designer should hear about (unknown destinations, missing default state). Empty
  // when the controller is sound.
  std::vector<std::string> Validate() const;
  // Every clip the controller's states play, each once.
  std::vector<AnimationClipPtr> Clips() const;

 private:
  AnimatorState& MustFindState(std::string_view stateName, int layer);
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace pk
