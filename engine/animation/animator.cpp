/*
 * Plays a layered state machine and writes one blended pose per evaluation. Binding is lazy: the
 * first Evaluate, Play or CrossFade captures the bones and puts each layer in its starting state.
 * Evaluate then advances the layers in order, where transitions may consume triggers shared by all
 * layers, and Compose mixes the layers from the rest pose upwards before applying the result.
 * Enter is the one place where a bound layer changes state, whether by a transition or by a direct
 * call.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace pk {

namespace {
// currentStateName returns a reference, so its empty result needs storage that outlives the call.
const std::string kEmpty;
}

void Animator::SetController(AnimatorControllerPtr controller) {
  // The rest pose has to be restored while the old binding still exists. Clearing layers_ as well
  // makes currentStateName fall back to the new controller's default state until the next bind.
  if (binding_.bound()) binding_.RestoreRest();
  binding_.Clear();
  controller_ = std::move(controller);
  layers_.clear();
  triggers_.clear();
}

void Animator::Bind() {
  // Restarts each layer, but leaves triggers_ alone, so a trigger set before the first update
  // still counts.
  layers_.assign(controller_ ? controller_->layers.size() : 0, LayerRun{});
  if (!controller_) {
    binding_.Clear();
    return;
  }
  for (auto& e : controller_->Validate()) Log::Warning("Animator on ", object().Path(), ": ", e);
  binding_.Bind(object(), controller_->Clips(), object().Path());
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimatorLayer& l = controller_->layers[i];
    int s = l.StateIndex(l.defaultState);
    // An unknown default state name falls back to the first state; a layer without states gets -1,
    // for which StateAt returns null and Advance does nothing.
    layers_[i].current = s >= 0 ? s : (l.states.empty() ? -1 : 0);
  }
}

void Animator::EnsureBound() {
  if (controller_ && !binding_.bound()) Bind();
}

const AnimatorState* Animator::StateAt(size_t layer, int index) const {
  if (!controller_ || layer >= controller_->layers.size() || index < 0) return nullptr;
  const auto& states = controller_->layers[layer].states;
  return static_cast<size_t>(index) < states.size() ? &states[static_cast<size_t>(index)] : nullptr;
}

// The result is not wrapped: 3 seconds into a 2 second clip gives 1.5, even when the clip loops.
// Without a clip or a positive length the time stays in seconds.
float Animator::Normalized(const AnimatorState* state, float time) const {
  if (!state || !state->clip || state->clip->length <= 0) return time;
  return time / state->clip->length;
}

void Animator::SetTrigger(std::string_view trigger) {
  if (!controller_ || !controller_->HasTrigger(trigger)) {
    Log::Warning("Animator on ", object().Path(), ": no trigger ", trigger, " in ",
                 controller_ ? controller_->name : std::string("(no controller)"));
    return;
  }
  // Each name is held at most once, so setting a trigger twice before it is taken fires one
  // transition, and ConsumeTrigger needs to erase just one entry.
  if (!IsTriggerSet(trigger)) triggers_.emplace_back(trigger);
}

void Animator::ResetTrigger(std::string_view trigger) {
  triggers_.erase(std::remove(triggers_.begin(), triggers_.end(), trigger), triggers_.end());
}

bool Animator::IsTriggerSet(std::string_view trigger) const {
  return std::find(triggers_.begin(), triggers_.end(), trigger) != triggers_.end();
}

bool Animator::ConsumeTrigger(const std::string& trigger) {
  auto it = std::find(triggers_.begin(), triggers_.end(), trigger);
  if (it == triggers_.end()) return false;
  triggers_.erase(it);
  return true;
}

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
  // Binding comes first because layers_ is empty until then, and a later Bind would overwrite the
  // state chosen here.
  EnsureBound();
  if (!controller_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return false;
  int s = controller_->layers[static_cast<size_t>(layer)].StateIndex(state);
  if (s < 0) {
    Log::Warning("Animator on ", object().Path(), ": no state ", state, " to play");
    return false;
  }
  Enter(static_cast<size_t>(layer), s, 0);
  const AnimatorState* st = StateAt(static_cast<size_t>(layer), s);
  // Enter has reset the time to 0, so the start offset is set after it. With a 2 second clip, 0.25
  // starts at 0.5 seconds.
  layers_[static_cast<size_t>(layer)].time =
      st && st->clip && st->clip->length > 0 ? normalizedTime * st->clip->length : normalizedTime;
  return true;
}

bool Animator::CrossFade(std::string_view state, float duration, int layer) {
  EnsureBound();
  if (!controller_ || layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return false;
  int s = controller_->layers[static_cast<size_t>(layer)].StateIndex(state);
  if (s < 0) {
    Log::Warning("Animator on ", object().Path(), ": no state ", state, " to cross-fade to");
    return false;
  }
  Enter(static_cast<size_t>(layer), s, duration);
  return true;
}

// Only one outgoing state is remembered. Entering a state during a cross-fade makes the current
// state the outgoing one and drops the older one. A duration of 0 or less switches at once.
void Animator::Enter(size_t layer, int state, float fadeDuration) {
  LayerRun& run = layers_[layer];
  if (fadeDuration > 0 && run.current >= 0) {
    run.previous = run.current;
    run.previousTime = run.time;
    run.fade = 0;
    run.fadeDuration = fadeDuration;
  } else {
    run.previous = -1;
    run.fade = run.fadeDuration = 0;
  }
  run.current = state;
  run.time = 0;
}

bool Animator::IsInState(std::string_view state, int layer) const {
  return currentStateName(layer) == state;
}

const std::string& Animator::currentStateName(int layer) const {
  if (!controller_ || layer < 0) return kEmpty;
  size_t l = static_cast<size_t>(layer);
  if (l >= controller_->layers.size()) return kEmpty;
  int index;
  if (l < layers_.size()) {
    index = layers_[l].current;
  } else {
    index = controller_->layers[l].StateIndex(controller_->layers[l].defaultState);  // not bound yet
  }
  const AnimatorState* s = StateAt(l, index);
  return s ? s->name : kEmpty;
}

float Animator::normalizedTime(int layer) const {
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return 0;
  const LayerRun& run = layers_[static_cast<size_t>(layer)];
  return Normalized(StateAt(static_cast<size_t>(layer), run.current), run.time);
}

bool Animator::isInTransition(int layer) const {
  return layer >= 0 && static_cast<size_t>(layer) < layers_.size() && layers_[static_cast<size_t>(layer)].previous >= 0;
}

int Animator::layerCount() const { return controller_ ? static_cast<int>(controller_->layers.size()) : 0; }

float Animator::GetFloat(std::string_view name) const {
  int i = binding_.FloatIndex(name);
  // Values come from the last composed pose. The size check covers a channel that is bound before
  // any pose has been composed.
  return i >= 0 && static_cast<size_t>(i) < pose_.floats.size() ? pose_.floats[static_cast<size_t>(i)] : 0.0f;
}

void Animator::Advance(size_t layer, float dt) {
  LayerRun& run = layers_[layer];
  const AnimatorState* cur = StateAt(layer, run.current);
  if (!cur) return;
  // Time moves before the transitions are tested, so an exit time reached in this step takes
  // effect in this step.
  run.time += dt * cur->speed;
  if (run.previous >= 0) {
    const AnimatorState* prev = StateAt(layer, run.previous);
    run.previousTime += dt * (prev ? prev->speed : 1);
    run.fade += dt;
    // A previous index of -1 marks the end of the fade, which is also what isInTransition reads.
    if (run.fade >= run.fadeDuration) run.previous = -1;
  }

  const AnimatorLayer& l = controller_->layers[layer];
  // Any-state transitions go before the state's own, and the first match in list order wins. Each
  // call takes at most one transition per layer, so a chain of states needs several updates.
  for (const AnimatorTransition& t : l.anyStateTransitions) {
    int dest = l.StateIndex(t.destination);
    if (dest < 0 || (dest == run.current && !t.canTransitionToSelf)) continue;
    // Exit time 0.9 on a 2 second clip holds the transition back until 1.8 seconds. As normalized
    // time is not wrapped, the condition stays met on later loops.
    if (t.hasExitTime && Normalized(cur, run.time) < t.exitTime) continue;
    // The trigger is tested last because the test consumes it; earlier, a transition still waiting
    // for its exit time would use it up. Once taken, later layers no longer see it in this
    // evaluation.
    if (!t.trigger.empty() && !ConsumeTrigger(t.trigger)) continue;
    Enter(layer, dest, t.duration);
    return;
  }
  for (const AnimatorTransition& t : cur->transitions) {
    int dest = l.StateIndex(t.destination);
    if (dest < 0) continue;
    if (t.hasExitTime && Normalized(cur, run.time) < t.exitTime) continue;
    if (!t.trigger.empty() && !ConsumeTrigger(t.trigger)) continue;
    Enter(layer, dest, t.duration);
    return;
  }
}

void Animator::Compose() {
  // Starting from the rest pose each time lets a property that no active clip drives return to
  // rest, and keeps additive layers from piling up over frames.
  binding_.RestPose(pose_);
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimatorLayer& l = controller_->layers[i];
    const LayerRun& run = layers_[i];
    const float weight = i == 0 ? 1.0f : std::clamp(l.weight, 0.0f, 1.0f);
    if (weight <= 0) continue;
    const AnimatorState* cur = StateAt(i, run.current);
    const AnimatorState* prev = run.previous >= 0 ? StateAt(i, run.previous) : nullptr;
    // A fade 0.1 seconds into a duration of 0.4 gives 0.25: a quarter of the new state, three
    // quarters of the old. Without an outgoing state the new one counts fully.
    const float fadeIn = prev && run.fadeDuration > 0 ? std::clamp(run.fade / run.fadeDuration, 0.0f, 1.0f) : 1.0f;
    if (l.blending == LayerBlending::Additive) {
      if (cur && cur->clip) binding_.SampleAdditive(*cur->clip, cur->clip->LocalTime(run.time), weight * fadeIn, pose_);
      if (prev && prev->clip)
        binding_.SampleAdditive(*prev->clip, prev->clip->LocalTime(run.previousTime), weight * (1 - fadeIn), pose_);
      continue;
    }
    // Each scratch pose starts as a copy of the layers below, so properties the clip does not
    // animate keep their lower-layer values through the blend.
    scratchA_ = pose_;
    if (cur && cur->clip) binding_.Sample(*cur->clip, cur->clip->LocalTime(run.time), scratchA_);
    if (prev) {
      scratchB_ = pose_;
      if (prev->clip) binding_.Sample(*prev->clip, prev->clip->LocalTime(run.previousTime), scratchB_);
      // The two states are mixed first, with the result in scratchB_, and the layer weight is
      // applied once to that mix. Weighting each state separately would let the lower layers show
      // through differently during a fade.
      detail::PoseBinding::Blend(scratchB_, scratchA_, fadeIn);
      detail::PoseBinding::Blend(pose_, scratchB_, weight);
    } else {
      detail::PoseBinding::Blend(pose_, scratchA_, weight);
    }
  }
  binding_.Apply(pose_);
}

void Animator::Evaluate(float dt) {
  if (!controller_) return;
  EnsureBound();
  for (size_t i = 0; i < layers_.size(); ++i) Advance(i, dt);
  Compose();
}

void Animator::Update(const Time& time) { Evaluate(time.deltaTime * speed); }

// Unlike SetController, this drops the binding without moving the bones back to rest.
void Animator::OnDestroy() { binding_.Clear(); }

void Animator::Dump(nlohmann::json& out) const {
  out["controller"] = controller_ ? controller_->name : "";
  out["speed"] = speed;
  auto layers = nlohmann::json::array();
  // layerCount comes from the controller, not layers_, so an unbound animator still lists its
  // layers, with default states and time 0.
  for (int i = 0; i < layerCount(); ++i) {
    layers.push_back({{"layer", controller_->layers[static_cast<size_t>(i)].name},
                      {"state", currentStateName(i)},
                      {"normalizedTime", normalizedTime(i)},
                      {"inTransition", isInTransition(i)}});
  }
  out["layers"] = layers;
  out["triggers"] = triggers_;
}

}  // namespace pk
