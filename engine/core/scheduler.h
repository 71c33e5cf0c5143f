#pragma once
// A world's routines and delayed calls (Component::Invoke). Both belong to the component that
// started them and end with it; the frame runs them after Update, routines first.
#include <cstddef>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace pk {

class Scheduler {
 public:
  // Waits are measured against `time`, the world's clock, which must outlive the scheduler.
  explicit Scheduler(const Time& time);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  const Time& time() const { return time_; }

  // --- routines
  // Runs the routine at once up to its first wait; 0 when the owner is inactive or going.
  RoutineId StartRoutine(Component& owner, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(const Component& owner);
  // Resumes every routine whose wait is over (routines started meanwhile wait for the next pass).
  void RunRoutines();
  // Destroys every routine frame still held; the world calls it while its services still exist,
  // since a routine's locals may refer to them.
  void DestroyAllRoutines();

  // --- delayed calls
  void ScheduleInvoke(const Handle<Component>& owner, Component::Thunk thunk, const void* method, size_t size,
                      float seconds);
  void CancelInvoke(const Handle<Component>& owner, const void* method, size_t size);
  [[nodiscard]] bool IsInvoking(const Handle<Component>& owner, const void* method, size_t size) const;
  void CancelAllInvokes(const Handle<Component>& owner);
  // Makes every call that is due (calls scheduled meanwhile wait for the next pass).
  void RunInvokes();

 private:
  struct RoutineEntry {
    Handle<Component> owner;
    Routine::HandleType handle;
    RoutineId id = 0;
    bool stopped = false;
    bool running = false;
  };
  struct InvokeEntry {
    Handle<Component> owner;
    Component::Thunk thunk;
    unsigned char method[16];
    size_t methodSize;
    int64_t dueUs;
    bool cancelled = false;
  };

  // `now` is time_, handed down so the per-routine checks read the clock without a reload.
  static bool RoutineReady(const Routine::promise_type& p, const Time& now);
  void AdvanceRoutine(size_t index, bool justStarted, const Time& now);
  static void DestroyRoutineChain(Routine::HandleType h);

  const Time& time_;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutineId_ = 1;
  std::vector<InvokeEntry> invokes_;
};

}  // namespace pk
