#pragma once
// The one base class of everything that behaves in a scene. Game components are `final`.
#include <nlohmann/json_fwd.hpp>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace pk {

class Object;
class World;

// What a pointer press, drag or release hit.
struct PointerEvent {
  Vec2 position;      // pixels, origin at the bottom left of the screen
  Vec3 worldPoint;    // where the pointer ray met the shape (UI: the canvas point)
  float distance = 0; // from the camera, for shapes
};

// The other side of a trigger or collision contact, delivered after the physics step.
struct ContactEvent {
  Object* other = nullptr;     // valid for this callback only
  std::string_view otherTag;
  bool is2D = false;
  float impulse = 0;           // collisions: the total normal impulse of the contact
  Vec3 impulseVector;          // collisions: normal * impulse
  Vec3 point;
  Vec3 normal;
  Vec3 relativeVelocity;
};

class Component {
 public:
  Component() = default;
  virtual ~Component();
  // Copying (for cloning) copies the designer-set fields, never the engine's bookkeeping.
  Component(const Component&) {}
  Component& operator=(const Component&) = delete;

  Object& object() const { return *object_; }
  World& world() const;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }
  Handle<Component> handle() const { return Handle<Component>::FromRef(slot_); }

  // The name used in state dumps; the class name without namespaces by default.
  virtual std::string TypeName() const;
  // State that automation dumps show under "components". Empty by default.
  virtual void Dump(nlohmann::json& out) const;

  // Routines owned by this component.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // Calls this component's own method after `seconds` of scaled time (0: later this frame, in the
  // delayed-call pass). Cancelled when the component is destroyed.
  template <class T>
  void Invoke(void (T::*method)(), float seconds);
  template <class T>
  void CancelInvoke(void (T::*method)());
  template <class T>
  bool IsInvoking(void (T::*method)()) const;
  void CancelAllInvokes();

  // Engine callbacks, in the order they come. None need to call a base version.
 protected:
  friend class World;
  friend class Object;
  friend class Scheduler;
  friend class InputDispatcher;
  virtual void Awake() {}                              // created: once, first time active
  virtual void OnEnable() {}                           // each time it becomes active and enabled
  virtual void Start() {}                              // once, before its first Update
  virtual void Update(const Time&) {}                  // each frame
  virtual void FixedUpdate(const Time&) {}             // each physics step of 0.02 s
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Contacts (after the physics step). 2D and 3D alike; ContactEvent::is2D tells which.
  virtual void OnTriggerEnter(const ContactEvent&) {}
  virtual void OnTriggerExit(const ContactEvent&) {}
  virtual void OnCollisionEnter(const ContactEvent&) {}
  // Pointer events on this component's object (UI control or shape under the pointer).
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}     // release, wherever it happens
  virtual void OnPointerTap(const PointerEvent&) {}    // release over the object that was pressed
  virtual void OnPointerDrag(const PointerEvent&) {}   // each frame while pressed, after the down
  virtual void OnPointerExit(const PointerEvent&) {}   // the pressed pointer left the object
  virtual void OnPointerEnter(const PointerEvent&) {}  // ...and came back
  // The app goes to the background (true) or returns (false); the app quits.
  virtual void OnApplicationPause(bool) {}
  virtual void OnApplicationQuit() {}

 private:
  using Thunk = void (*)(Component*, const unsigned char*);
  void ScheduleInvoke(Thunk thunk, const void* method, size_t size, float seconds);
  void CancelInvokeRaw(const void* method, size_t size);
  bool IsInvokingRaw(const void* method, size_t size) const;

  Object* object_ = nullptr;
  detail::SlotRef slot_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;  // between OnEnable and OnDisable
  bool destroyed_ = false;       // OnDestroy ran or is queued
  bool pendingStart_ = false;
  int32_t updateIndex_ = -1;     // place in the world's update list
};

template <class T>
void Component::Invoke(void (T::*method)(), float seconds) {
  static_assert(std::is_base_of_v<Component, T>);
  Thunk thunk = [](Component* self, const unsigned char* raw) {
    void (T::*m)();
    std::memcpy(&m, raw, sizeof m);
    (static_cast<T*>(self)->*m)();
  };
  ScheduleInvoke(thunk, &method, sizeof method, seconds);
}
template <class T>
void Component::CancelInvoke(void (T::*method)()) {
  CancelInvokeRaw(&method, sizeof method);
}
template <class T>
bool Component::IsInvoking(void (T::*method)()) const {
  return IsInvokingRaw(&method, sizeof method);
}

}  // namespace pk
