#pragma once
// Applies a frame's queued input events to Input and tells the objects under the pointer: down,
// up, tap, drag, exit and enter go to the object that was pressed.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/input.h"
#include "engine/core/service.h"

namespace pk {

class InputDispatcher {
 public:
  explicit InputDispatcher(World& world) : world_(world) {}
  InputDispatcher(const InputDispatcher&) = delete;
  InputDispatcher& operator=(const InputDispatcher&) = delete;

  // The frame's first pass: this frame's state of `in` from its queue, and the pointer callbacks.
  void Dispatch(Input& in);
  [[nodiscard]] Object* pressedObject() const { return pressed_.Get(); }
  // The hit order follows the world's services; it is rebuilt on the next hit test.
  void ServicesChanged() { hitServices_.clear(); }

 private:
  // The nearest hit of the first HitPriority group that hits anything.
  bool HitTest(Vec2 px, PointerHit& hit);
  void SendPointer(Object* target, void (Component::*callback)(const PointerEvent&), const PointerEvent& ev);

  World& world_;
  std::vector<Service*> hitServices_;  // the world's services in HitPriority order
  Handle<Object> pressed_;
  bool pressedInside_ = false;
};

}  // namespace pk
