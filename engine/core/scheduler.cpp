/*
 * Runs coroutines and delayed calls for components against a shared clock. A co_await goes through
 * await_transform, which only records the wait in the promise; RunRoutines later tests that record
 * and AdvanceRoutine resumes the routine when it is met. Nested routines form a chain linked by
 * child and parent, of which only the innermost one runs. Routine and call code may start or stop
 * others while a pass is under way, so stopping marks entries and the passes erase them after
 * their loops, keeping indices valid.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace pk {

// ---------------------------------------------------------------- waits

void Routine::promise_type::unhandled_exception() {
  // Once this returns, the coroutine reaches its final suspend, so AdvanceRoutine cleans it up
  // like one that ended normally, and a routine awaiting it goes on.
  Log::Error("A routine threw; it is stopped");
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(NextFrame) {
  auto* s = static_cast<Scheduler*>(scheduler);
  wait = WaitKind::Frame;
  // RoutineReady needs a later frame than this: recorded in frame 10, it resumes in 11 at the
  // earliest, even if another check follows in frame 10.
  waitFrame = s ? s->time().frameCount : 0;
  return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitSeconds w) {
  auto* s = static_cast<Scheduler*>(scheduler);
  wait = WaitKind::ScaledTime;
  // The due time is fixed here: 2 seconds asked at 5,000,000 µs is due at 7,000,000. A negative
  // wait counts as 0.
  resumeAtUs = (s ? s->time().timeMicros : 0) + SecondsToMicros(w.seconds < 0 ? 0 : w.seconds);
  return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitSecondsRealtime w) {
  auto* s = static_cast<Scheduler*>(scheduler);
  wait = WaitKind::UnscaledTime;
  resumeAtUs = (s ? s->time().unscaledTimeMicros : 0) + SecondsToMicros(w.seconds < 0 ? 0 : w.seconds);
  return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(WaitUntil u) {
  wait = WaitKind::Predicate;
  predicate = std::move(u.predicate);
  return {};
}

// Release() takes the coroutine from the temporary Routine, whose destructor would otherwise
// destroy it; from here the chain owns it. The child inherits the scheduler so its own waits can
// read the clock. An empty Routine records no wait, and the awaiting one resumes at the next pass.
Routine::promise_type::Suspend Routine::promise_type::await_transform(Routine&& childRoutine) {
  HandleType h = childRoutine.Release();
  if (!h) {
    wait = WaitKind::None;
    return {};
  }
  h.promise().parent = HandleType::from_promise(*this);
  h.promise().scheduler = scheduler;
  child = h;
  wait = WaitKind::Child;
  return {};
}

// ---------------------------------------------------------------- routines

Scheduler::Scheduler(const Time& time) : time_(time) {
  routines_.reserve(64);
  invokes_.reserve(64);
}

RoutineId Scheduler::StartRoutine(Component& owner, Routine routine) {
  if (!routine.valid()) return 0;
  // Refusing leaves nothing half done: the coroutine starts suspended, so none of its body has run
  // when it is destroyed with the parameter.
  if (!owner.object_->activeInHierarchy() || owner.destroyed_) {
    Log::Warning("Routine not started: ", owner.TypeName(), " on '", owner.object_->Path(), "' is inactive");
    return 0;
  }
  RoutineEntry e;
  e.owner = &owner;
  e.handle = routine.Release();
  // Set before the first resume, because the body's first timed wait reads the clock through it.
  e.handle.promise().scheduler = this;
  e.id = nextRoutineId_++;
  RoutineId id = e.id;
  routines_.push_back(std::move(e));
  AdvanceRoutine(routines_.size() - 1, true, time_);
  return id;
}

bool Scheduler::RoutineReady(const Routine::promise_type& p, const Time& now) {
  switch (p.wait) {
    case WaitKind::None: return true;
    case WaitKind::Frame: return now.frameCount > p.waitFrame;
    case WaitKind::ScaledTime: return now.timeMicros >= p.resumeAtUs;
    case WaitKind::UnscaledTime: return now.unscaledTimeMicros >= p.resumeAtUs;
    // An empty predicate counts as met, so it cannot hold a routine for ever.
    case WaitKind::Predicate: return !p.predicate || p.predicate();
    case WaitKind::Child: return false;
  }
  return false;
}

// Reads the child link before destroying, since the link lives inside the coroutine being
// destroyed. Pass the outermost handle, or the routines above it are left behind.
void Scheduler::DestroyRoutineChain(Routine::HandleType h) {
  while (h) {
    Routine::HandleType child = h.promise().child;
    h.destroy();
    h = child;
  }
}

void Scheduler::AdvanceRoutine(size_t index, bool justStarted, const Time& now) {
  bool force = justStarted;
  for (int guard = 0; guard < 1000; ++guard) {
    RoutineEntry& e = routines_[index];
    if (e.stopped || !e.handle) return;
    Routine::HandleType leaf = e.handle;
    while (leaf.promise().child) leaf = leaf.promise().child;
    if (!force && !RoutineReady(leaf.promise(), now)) return;
    force = false;
    // Cleared so that what is found after the resume was recorded by this run and not by the last
    // one.
    leaf.promise().wait = WaitKind::None;
    leaf.promise().predicate = nullptr;
    // A coroutine must not be destroyed while it executes. With this set, StopRoutine called from
    // inside the routine only marks it, and the chain is destroyed below once control is back.
    e.running = true;
    leaf.resume();
    RoutineEntry& after = routines_[index];  // the routine may have started others
    after.running = false;
    if (after.stopped) {
      if (after.handle) DestroyRoutineChain(after.handle);
      after.handle = {};
      return;
    }
    if (leaf.done()) {
      Routine::HandleType parent = leaf.promise().parent;
      leaf.destroy();
      if (!parent) {
        after.handle = {};
        after.stopped = true;
        return;
      }
      // The finished child is already destroyed, so the link must go before the next search for
      // the innermost routine. If A awaits B and B ends without waiting, A, B and A again all run
      // within this one call.
      parent.promise().child = {};
      force = true;  // the parent goes on at once
      continue;
    }
    if (leaf.promise().wait == WaitKind::Child) {
      force = true;  // run the awaited routine up to its first wait now
      continue;
    }
    return;
  }
  Log::Error("A routine chain did not settle; it waits a frame");
}

void Scheduler::RunRoutines() {
  const Time& now = time_;
  // Routines started during the pass lie beyond n; StartRoutine has already run them to their
  // first wait.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry& e = routines_[i];
    if (e.stopped || !e.handle) continue;
    Component* owner = e.owner.Get();
    if (!owner || owner->destroyed_) {
      DestroyRoutineChain(e.handle);
      e.handle = {};
      e.stopped = true;
      continue;
    }
    // The entry is kept but does not advance while its object awaits destruction.
    if (owner->object_->destroyPending()) continue;
    AdvanceRoutine(i, false, now);
  }
  std::erase_if(routines_, [](const RoutineEntry& e) { return e.stopped && !e.running && !e.handle; });
}

void Scheduler::StopRoutinesOf(const Component& owner) {
  Handle<Component> h = owner.handle();
  for (auto& e : routines_) {
    if (e.stopped || !(e.owner == h)) continue;
    e.stopped = true;
    if (!e.running && e.handle) {
      DestroyRoutineChain(e.handle);
      e.handle = {};
    }
  }
}

void Scheduler::StopRoutine(RoutineId id) {
  for (auto& e : routines_) {
    if (e.id != id || e.stopped) continue;
    e.stopped = true;
    if (!e.running && e.handle) {
      DestroyRoutineChain(e.handle);
      e.handle = {};
    }
  }
}

// Ignores the running flag, so it must be called from outside any routine.
void Scheduler::DestroyAllRoutines() {
  for (auto& e : routines_)
    if (e.handle) DestroyRoutineChain(e.handle);
  routines_.clear();
}

// ---------------------------------------------------------------- delayed calls

void Scheduler::ScheduleInvoke(const Handle<Component>& owner, Component::Thunk thunk, const void* method,
                               size_t size, float seconds) {
  InvokeEntry e;
  e.owner = owner;
  e.thunk = thunk;
  // The method is kept as raw bytes, which must fit e.method; cancelling and querying find a call
  // by comparing size and bytes.
  std::memcpy(e.method, method, size);
  e.methodSize = size;
  e.dueUs = time_.timeMicros + SecondsToMicros(seconds < 0 ? 0 : seconds);
  invokes_.push_back(e);
}

// Marks every match and erases none, as RunInvokes may be walking the list by index.
void Scheduler::CancelInvoke(const Handle<Component>& owner, const void* method, size_t size) {
  for (auto& e : invokes_)
    if (e.owner == owner && e.methodSize == size && std::memcmp(e.method, method, size) == 0) e.cancelled = true;
}

bool Scheduler::IsInvoking(const Handle<Component>& owner, const void* method, size_t size) const {
  for (auto& e : invokes_)
    if (!e.cancelled && e.owner == owner && e.methodSize == size && std::memcmp(e.method, method, size) == 0)
      return true;
  return false;
}

void Scheduler::CancelAllInvokes(const Handle<Component>& owner) {
  for (auto& e : invokes_)
    if (e.owner == owner) e.cancelled = true;
}

void Scheduler::RunInvokes() {
  // Calls scheduled by these calls wait for the next pass, even with no delay. Due calls run in
  // the order they were scheduled, not by due time.
  size_t n = invokes_.size();
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].cancelled || invokes_[i].dueUs > time_.timeMicros) continue;
    // Marked before the call, so it fires once, IsInvoking no longer counts it from inside the
    // method, and a call whose owner is gone is dropped too.
    invokes_[i].cancelled = true;
    InvokeEntry e = invokes_[i];  // the call may schedule more and move the vector
    Component* c = e.owner.Get();
    if (!c || c->destroyed_ || c->object_->destroyPending()) continue;
    e.thunk(c, e.method);
  }
  std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled; });
}

}  // namespace pk
