/*
 * Turns a frame's queued input into steady per-frame state and component callbacks. Dispatch
 * clears the one-frame flags, takes the queue and replays it in order. A press is hit-tested
 * through the world's services and its object kept in pressed_, which then receives the up, tap,
 * drag, enter and exit callbacks. World::ScreenPointOf goes the other way, from an object to a
 * pixel, asking the services in the same priority order.
 */
#include "engine/core/input_dispatcher.h"

#include <algorithm>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pk {

bool InputDispatcher::HitTest(Vec2 px, PointerHit& hit) {
  // An empty list means the order must be rebuilt. The stable sort keeps services of equal
  // priority in the world's order. These are raw pointers, so ServicesChanged must run whenever
  // the world's services change.
  if (hitServices_.empty()) {
    for (auto& s : world_.services_) hitServices_.push_back(s.service.get());
    std::stable_sort(hitServices_.begin(), hitServices_.end(),
                     [](Service* a, Service* b) { return a->HitPriority() < b->HitPriority(); });
  }
  size_t i = 0;
  while (i < hitServices_.size()) {
    int prio = hitServices_[i]->HitPriority();
    bool found = false;
    PointerHit best;
    // Services of equal priority compete on distance: of hits at 5 and 3, the 3 wins, and a tie
    // stays with the earlier service. A hit in a lower-numbered group wins even at distance 100,
    // since later groups are not asked.
    for (; i < hitServices_.size() && hitServices_[i]->HitPriority() == prio; ++i) {
      PointerHit h;
      if (!hitServices_[i]->HitTest(world_, px, h) || !h.object || !h.object->activeInHierarchy()) continue;
      if (!found || h.distance < best.distance) {
        best = h;
        found = true;
      }
    }
    if (found) {
      hit = best;
      return true;
    }
  }
  return false;
}

void InputDispatcher::SendPointer(Object* target, void (Component::*callback)(const PointerEvent&),
                                  const PointerEvent& ev) {
  if (!target || !target->activeInHierarchy()) return;
  Handle<Object> h = target;
  // The size is read again on each pass because a callback may add or remove components.
  for (size_t i = 0; i < target->components().size(); ++i) {
    Component* c = target->components()[i].get();
    if (!c->isActiveAndEnabled()) continue;
    (c->*callback)(ev);
    // The callback may have destroyed the target, so the handle is tested before the raw pointer
    // is used again.
    if (!h.Get() || !target->activeInHierarchy()) return;
  }
}

void InputDispatcher::Dispatch(Input& in) {
  in.pointerDown_ = in.pointerUp_ = false;
  in.pointerDelta_ = {};
  std::memset(in.keyDown_, 0, sizeof in.keyDown_);
  std::memset(in.keyUp_, 0, sizeof in.keyUp_);
  in.typed_.clear();
  in.frameEvents_.clear();
  // frameEvents_ was just emptied, so the swap leaves queue_ empty. Events that callbacks push
  // during the loop wait for the next Dispatch and cannot disturb this iteration.
  in.frameEvents_.swap(in.queue_);
  bool downThisFrame = false;
  for (auto& ev : in.frameEvents_) {
    switch (ev.type) {
      case InputEvent::Type::PointerDown: {
        // Deltas add up over the frame: moves from x 10 to 14 to 20 give 10.
        in.pointerDelta_ = in.pointerDelta_ + (ev.position - in.pointerPos_);
        in.pointerPos_ = ev.position;
        in.pointerDown_ = in.pointerHeld_ = true;
        downThisFrame = true;
        PointerHit hit;
        // Reset first, so a press that hits nothing leaves no target from an earlier press.
        pressed_.Reset();
        if (HitTest(ev.position, hit)) {
          pressed_ = hit.object;
          pressedInside_ = true;
          SendPointer(hit.object, &Component::OnPointerDown, {ev.position, hit.point, hit.distance});
        }
        break;
      }
      case InputEvent::Type::PointerMove:
        in.pointerDelta_ = in.pointerDelta_ + (ev.position - in.pointerPos_);
        in.pointerPos_ = ev.position;
        break;
      case InputEvent::Type::PointerUp: {
        in.pointerPos_ = ev.position;
        in.pointerUp_ = true;
        in.pointerHeld_ = false;
        if (Object* target = pressed_.Get()) {
          PointerHit hit;
          // Decided before OnPointerUp runs, since that callback may move or destroy objects.
          // Releasing elsewhere gives an up without a tap.
          bool over = HitTest(ev.position, hit) && hit.object == target;
          PointerEvent pe{ev.position, hit.point, hit.distance};
          Handle<Object> th = target;
          SendPointer(target, &Component::OnPointerUp, pe);
          if (over && th.Get()) SendPointer(target, &Component::OnPointerTap, pe);
        }
        pressed_.Reset();
        break;
      }
      case InputEvent::Type::KeyDown:
        in.keyDown_[static_cast<int>(ev.key)] = in.keyHeld_[static_cast<int>(ev.key)] = true;
        break;
      case InputEvent::Type::KeyUp:
        in.keyUp_[static_cast<int>(ev.key)] = true;
        in.keyHeld_[static_cast<int>(ev.key)] = false;
        break;
      case InputEvent::Type::Text:
        in.typed_ += ev.text;
        break;
    }
  }
  // While held: tell the pressed object when the pointer leaves or comes back, and that it drags.
  if (in.pointerHeld_ && !downThisFrame) {
    // Skipped in the frame of the press, so dragging starts a frame later at the earliest. It then
    // repeats every held frame, even without movement.
    if (Object* target = pressed_.Get()) {
      PointerHit hit;
      bool inside = HitTest(in.pointerPos_, hit) && hit.object == target;
      PointerEvent pe{in.pointerPos_, hit.point, hit.distance};
      Handle<Object> th = target;
      if (inside != pressedInside_) {
        pressedInside_ = inside;
        SendPointer(target, inside ? &Component::OnPointerEnter : &Component::OnPointerExit, pe);
      }
      if (th.Get()) SendPointer(target, &Component::OnPointerDrag, pe);
    }
  }
}

// Automation taps objects by path; the pointer must land where a real hit test would find them.
bool World::ScreenPointOf(const Object& object, Vec2& outPx) const {
  std::vector<Service*> order;
  for (auto& s : services_) order.push_back(s.service.get());
  std::stable_sort(order.begin(), order.end(), [](Service* a, Service* b) { return a->HitPriority() < b->HitPriority(); });
  for (Service* s : order)
    if (s->ScreenPointOf(*this, object, outPx)) return true;
  // No service could place the object, so its world position is projected through the main camera.
  Camera* cam = Camera::Main(*this);
  if (!cam) return false;
  Vec3 p = cam->WorldToScreenPoint(object.position());
  if (p.z <= 0) return false;
  outPx = {p.x, p.y};
  return true;
}

}  // namespace pk
