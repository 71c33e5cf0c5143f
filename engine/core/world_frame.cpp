/*
 * Drives one frame from start to end and holds the passes that call into components and services.
 * Time advances first, so that the later passes read the same clock; physics then eats the scaled
 * time in fixed steps. Callbacks may create, disable or destroy things at any point, so the passes
 * work on handles, swapped lists or a length taken beforehand.
 */
#include "engine/core/world.h"

namespace pk {

// Negative scales become 0, which keeps scaled time from running backwards.
void World::SetTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }

// ---------------------------------------------------------------- the frame

// The whole frame on one page; each pass sees everything the passes above it did.
void World::Frame(int64_t unscaledMicros) {
  PK_ASSERT(!inFrame_, "World::Frame called from inside a frame");
  if (unscaledMicros < 0) unscaledMicros = 0;
  inFrame_ = true;
  // Rounded to the nearest microsecond: 16,667 at scale 0.5 gives 8,333.5 and so 8,334.
  int64_t scaledMicros = static_cast<int64_t>(static_cast<double>(unscaledMicros) * time_.timeScale + 0.5);
  AdvanceTime(unscaledMicros, scaledMicros);

  inputDispatch_.Dispatch(input_);  // queued events -> Input's state, pointer callbacks
  RunPhysicsSteps(scaledMicros);    // FixedUpdate, services' PhysicsStep, contact callbacks
  RunStarts();                      // components enabled since the last Start pass
  RunUpdates();
  scheduler_.RunRoutines();
  scheduler_.RunInvokes();          // delayed calls that are due
  tweens_.Run(time_);
  RenderServices();
  FlushDestroyed();                 // this frame's Destroy calls and the delays that ran out
  RunSceneLoad();                   // a load asked for during the frame
  CompactUpdateList();
  EndFrameServices();
  inFrame_ = false;
}

// ---------------------------------------------------------------- passes

void World::AdvanceTime(int64_t unscaledMicros, int64_t scaledMicros) {
  ++time_.frameCount;
  time_.unscaledDeltaTime = static_cast<float>(MicrosToSeconds(unscaledMicros));
  time_.deltaTime = static_cast<float>(MicrosToSeconds(scaledMicros));
  time_.timeMicros += scaledMicros;
  time_.unscaledTimeMicros += unscaledMicros;
  time_.startupMicros += unscaledMicros;
  time_.time = static_cast<float>(MicrosToSeconds(time_.timeMicros - time_.sceneStartMicros));
  time_.unscaledTime += time_.unscaledDeltaTime;
  time_.realtimeSinceStartup = static_cast<float>(MicrosToSeconds(time_.startupMicros));
}

void World::RunPhysicsSteps(int64_t scaledMicros) {
  // What is left below one step stays here for the next frame.
  fixedAccumulatorUs_ += scaledMicros;
  int steps = 0;
  while (fixedAccumulatorUs_ >= kFixedStepMicros) {
    if (steps >= maxPhysicsStepsPerFrame) {
      // Whole steps go and the fraction stays: with a cap of 8, time for 10.5 steps runs 8 and
      // keeps 0.5.
      fixedAccumulatorUs_ %= kFixedStepMicros;  // drop what a slow frame could not catch up
      break;
    }
    // FixedUpdate gets a copy with the fixed delta, so time_ keeps the frame's own for Update.
    Time ft = time_;
    ft.deltaTime = kFixedStep;
    ForEachUpdatable([&ft](Component& c) { c.FixedUpdate(ft); });
    for (size_t i = 0; i < services_.size(); ++i) services_[i].service->PhysicsStep(*this, kFixedStep);
    fixedAccumulatorUs_ -= kFixedStepMicros;
    ++steps;
  }
}

void World::SendContact(Object& target, ContactKind kind, const ContactEvent& ev) {
  if (!target.activeInHierarchy_ || target.destroyPending_) return;
  Handle<Object> h = &target;
  for (size_t i = 0; i < target.components_.size(); ++i) {
    Component* c = target.components_[i].get();
    if (!c->isActiveAndEnabled()) continue;
    switch (kind) {
      case ContactKind::TriggerEnter: c->OnTriggerEnter(ev); break;
      case ContactKind::TriggerExit: c->OnTriggerExit(ev); break;
      case ContactKind::CollisionEnter: c->OnCollisionEnter(ev); break;
    }
    // A callback may destroy or deactivate the target, and the remaining components then hear
    // nothing.
    if (!h.Get() || !target.activeInHierarchy_) return;
  }
}

void World::RunStarts() {
  if (pendingStart_.empty()) return;
  startScratch_.clear();
  // Components queued by a Start call land in the emptied list and wait for the next pass.
  startScratch_.swap(pendingStart_);
  for (auto& h : startScratch_) {
    Component* c = h.Get();
    if (!c) continue;
    c->pendingStart_ = false;
    // A component disabled again before its turn is skipped without being marked as started.
    if (c->started_ || !c->onEnableCalled_ || c->object_->destroyPending_) continue;
    c->started_ = true;
    c->Start();
  }
}

template <class F>
void World::ForEachUpdatable(F&& f) {
  CompactUpdateList();
  ++iterating_;
  // Taken once, so components appended by a callback are left for the next pass; entries emptied
  // meanwhile are null and skipped below.
  size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (!c || !c->started_ || c->object_->destroyPending_) continue;
    f(*c);
  }
  --iterating_;
  CompactUpdateList();
}

void World::RunUpdates() {
  ForEachUpdatable([this](Component& c) { c.Update(time_); });
}

void World::RenderServices() {
  for (auto& s : services_) s.service->Render(*this);
}

void World::EndFrameServices() {
  for (auto& s : services_) s.service->EndFrame(*this);
}

}  // namespace pk
