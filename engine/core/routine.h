#pragma once
// Timed routines: C++20 coroutines owned by the component that starts them.
//
//   Routine Blink() {
//     for (;;) {
//       co_await WaitSeconds{3};
//       ...
//       co_await NextFrame{};
//     }
//   }
//   StartRoutine(Blink());
//
// A routine runs at once up to its first wait. It stops (and never resumes) when its component's
// object is deactivated or destroyed, or when StopRoutine/StopAllRoutines is called. Waits in
// seconds use scaled time, so they stand still at time scale 0. A routine may co_await another
// Routine, which then runs as part of it.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace pk {

enum class WaitKind : uint8_t { None, Frame, ScaledTime, UnscaledTime, Predicate, Child };

struct NextFrame {};
struct WaitSeconds { float seconds; };
struct WaitSecondsRealtime { float seconds; };
// Resumes on the first routine pass in which the predicate holds (checked once a frame).
struct WaitUntil { std::function<bool()> predicate; };
// Anything with `bool IsDone() const` (an HTTP request, an async scene load...).
template <class T>
WaitUntil WaitFor(const T& request) {
  return WaitUntil{[&request] { return request.IsDone(); }};
}

class Routine {
 public:
  struct promise_type;
  using HandleType = std::coroutine_handle<promise_type>;

  struct promise_type {
    WaitKind wait = WaitKind::None;
    int64_t waitFrame = 0;    // Frame: resume in a frame after this one
    int64_t resumeAtUs = 0;   // ScaledTime/UnscaledTime
    std::function<bool()> predicate;
    HandleType child{};       // Child: the routine being awaited
    HandleType parent{};
    void* scheduler = nullptr;  // the Scheduler that runs it

    Routine get_return_object() { return Routine(HandleType::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    // The awaiters only record what the routine waits for; the scheduler checks and resumes.
    struct Suspend {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };
    Suspend await_transform(NextFrame);
    Suspend await_transform(WaitSeconds w);
    Suspend await_transform(WaitSecondsRealtime w);
    Suspend await_transform(WaitUntil w);
    Suspend await_transform(Routine&& child);
  };

  Routine() = default;
  explicit Routine(HandleType h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { Destroy(); h_ = std::exchange(o.h_, {}); }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  HandleType Release() { return std::exchange(h_, {}); }
  bool valid() const { return static_cast<bool>(h_); }

 private:
  void Destroy() {
    if (h_) h_.destroy();
    h_ = {};
  }
  HandleType h_{};
};

// Identifies a started routine for StopRoutine. 0 is "none".
using RoutineId = uint64_t;

}  // namespace pk
