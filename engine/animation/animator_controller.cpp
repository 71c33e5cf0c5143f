/*
 * Builds and queries a layered state machine that is held as plain data. The authoring calls
 * append layers, states and transitions, and the queries walk those lists without changing them. A
 * transition's source state must already exist when it is added, but its destination is stored as
 * a bare name, so states can point at each other in whatever order they are made; Validate checks
 * those names afterwards. The authoring calls return references into vectors, so such a reference
 * may dangle once another element goes into the same vector.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>

#include "engine/core/log.h"

namespace pk {

const AnimatorState* AnimatorLayer::FindState(std::string_view stateName) const {
  for (const auto& s : states)
    if (s.name == stateName) return &s;
  return nullptr;
}

// MustFindState needs an index rather than FindState's pointer, because that pointer is const and
// the state is to be changed. If a name occurs twice, both lookups settle on the first.
int AnimatorLayer::StateIndex(std::string_view stateName) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return static_cast<int>(i);
  return -1;
}

AnimatorLayer& AnimatorController::AddLayer(std::string layerName, LayerBlending blending, float weight) {
  AnimatorLayer l;
  l.name = std::move(layerName);
  l.blending = blending;
  l.weight = weight;
  layers.push_back(std::move(l));
  return layers.back();
}

AnimatorState& AnimatorController::AddState(std::string stateName, AnimationClipPtr clip, float speed, int layer) {
  // A fresh controller gets its base layer here, so layer 0 works without a call to AddLayer.
  // Higher layers are not made on demand: asking for layer 1 on an empty controller makes one
  // layer and then fails the check below.
  if (layers.empty()) AddLayer("Base Layer");
  PK_ASSERT(layer >= 0 && layer < static_cast<int>(layers.size()), "no layer ", layer, " in ", name);
  AnimatorLayer& l = layers[static_cast<size_t>(layer)];
  // Transitions and lookups go by name and stop at the first match, so a second state of the same
  // name could not be reached by name.
  PK_ASSERT(!l.FindState(stateName), "state ", stateName, " twice in layer ", l.name);
  AnimatorState s;
  s.name = std::move(stateName);
  s.clip = std::move(clip);
  s.speed = speed;
  l.states.push_back(std::move(s));
  // Only an empty default is filled in, so the first state added becomes the default and a name
  // the caller set beforehand stays.
  if (l.defaultState.empty()) l.defaultState = l.states.front().name;
  return l.states.back();
}

// Unlike AddState this makes no base layer: a state to be found must have been added already, and
// its layer with it.
AnimatorState& AnimatorController::MustFindState(std::string_view stateName, int layer) {
  PK_ASSERT(layer >= 0 && layer < static_cast<int>(layers.size()), "no layer ", layer, " in ", name);
  AnimatorLayer& l = layers[static_cast<size_t>(layer)];
  int i = l.StateIndex(stateName);
  PK_ASSERT(i >= 0, "no state ", stateName, " in layer ", l.name);
  return l.states[static_cast<size_t>(i)];
}

AnimatorTransition& AnimatorController::AddTriggerTransition(std::string_view from, std::string to,
                                                             std::string trigger, float duration, int layer) {
  AnimatorState& s = MustFindState(from, layer);
  AnimatorTransition t;
  t.destination = std::move(to);
  t.trigger = std::move(trigger);
  t.duration = duration;
  s.transitions.push_back(std::move(t));
  return s.transitions.back();
}

AnimatorTransition& AnimatorController::AddExitTransition(std::string_view from, std::string to, float exitTime,
                                                          float duration, int layer) {
  AnimatorState& s = MustFindState(from, layer);
  AnimatorTransition t;
  t.destination = std::move(to);
  // The flag is what marks the exit time as a condition; exitTime has a value even on transitions
  // that ignore it. The trigger stays empty, so time alone decides unless the caller sets one on
  // the returned transition.
  t.hasExitTime = true;
  t.exitTime = exitTime;
  t.duration = duration;
  s.transitions.push_back(std::move(t));
  return s.transitions.back();
}

AnimatorTransition& AnimatorController::AddAnyStateTransition(std::string to, std::string trigger, float duration,
                                                              int layer) {
  // An any-state transition needs no source state, so it may be the first thing authored on a
  // controller.
  if (layers.empty()) AddLayer("Base Layer");
  PK_ASSERT(layer >= 0 && layer < static_cast<int>(layers.size()), "no layer ", layer, " in ", name);
  AnimatorTransition t;
  t.destination = std::move(to);
  t.trigger = std::move(trigger);
  t.duration = duration;
  auto& list = layers[static_cast<size_t>(layer)].anyStateTransitions;
  list.push_back(std::move(t));
  return list.back();
}

bool AnimatorController::HasTrigger(std::string_view trigger) const {
  // An empty trigger on a transition means that none is needed. Without this test, asking for ""
  // would match the first exit transition.
  if (trigger.empty()) return false;
  for (const auto& l : layers) {
    for (const auto& t : l.anyStateTransitions)
      if (t.trigger == trigger) return true;
    for (const auto& s : l.states)
      for (const auto& t : s.transitions)
        if (t.trigger == trigger) return true;
  }
  return false;
}

std::vector<std::string> AnimatorController::Triggers() const {
  std::vector<std::string> out;
  // Keeps the order of first appearance: layer by layer, any-state transitions before those of the
  // states.
  auto add = [&](const std::string& t) {
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  for (const auto& l : layers) {
    for (const auto& t : l.anyStateTransitions) add(t.trigger);
    for (const auto& s : l.states)
      for (const auto& t : s.transitions) add(t.trigger);
  }
  return out;
}

// Collects the problems as text instead of stopping at the first, so one transition can yield two
// messages: an unknown destination and no condition.
std::vector<std::string> AnimatorController::Validate() const {
  std::vector<std::string> errors;
  for (const auto& l : layers) {
    if (l.states.empty()) errors.push_back("layer " + l.name + " has no states");
    // An empty default is valid and stands for the first state, so only a name that was set is
    // looked up.
    if (!l.defaultState.empty() && !l.FindState(l.defaultState))
      errors.push_back("layer " + l.name + ": default state " + l.defaultState + " does not exist");
    auto check = [&](const std::string& from, const AnimatorTransition& t) {
      if (!l.FindState(t.destination))
        errors.push_back("layer " + l.name + ": " + from + " -> " + t.destination + " leads nowhere");
      if (t.trigger.empty() && !t.hasExitTime)
        errors.push_back("layer " + l.name + ": " + from + " -> " + t.destination + " has no condition");
    };
    for (const auto& t : l.anyStateTransitions) check("Any State", t);
    for (const auto& s : l.states)
      for (const auto& t : s.transitions) check(s.name, t);
  }
  return errors;
}

std::vector<AnimationClipPtr> AnimatorController::Clips() const {
  std::vector<AnimationClipPtr> out;
  // Clips are compared by pointer, so two separately loaded clips with the same contents are both
  // listed. States that hold the rest pose have no clip and are skipped.
  for (const auto& l : layers)
    for (const auto& s : l.states)
      if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
  return out;
}

}  // namespace pk
