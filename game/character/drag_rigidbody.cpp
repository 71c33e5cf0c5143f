/*
 * Turns the pointer into a velocity for one held body. Update runs each frame and only records the
 * grab, the pointer position and the release. FixedUpdate reads that state and sets the velocity
 * once per physics step, doing nothing while selected_ is empty.
 */
#include "game/character/drag_rigidbody.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/input.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/rigid_body.h"

namespace pufkin {

void DragRigidbody::Start() { targetCamera_ = object().GetComponent<pk::Camera>(); }

pk::Camera* DragRigidbody::Cam() {
  if (!targetCamera_) targetCamera_ = object().GetComponent<pk::Camera>();
  return targetCamera_.Get();
}

bool DragRigidbody::Grab(pk::Vec2 screenPx) {
  pk::Camera* cam = Cam();
  if (!cam) return false;
  pk::Ray ray = cam->ScreenPointToRay(screenPx);
  pk::RaycastHit hit;
  pk::Physics3D& physics = world().EnsureService<pk::Physics3D>();
  float travelled = 0;
  // Triggers are not parts; the see-through shapes are passed as if they were not there.
  for (int tries = 0;; ++tries) {
    if (!physics.Raycast(ray, 1e6f, hit, false) || !hit.object) return false;
    bool glass = false;
    for (auto& h : seeThrough) glass = glass || h.Get() == hit.collider;
    // At most four see-through shapes are passed; a fifth hit is taken as it is, so the loop ends.
    if (!glass || tries >= 4) break;
    // Starting 0.01 past the surface keeps the next ray off the same spot. Glass at 2 and a part
    // 2.99 beyond the new origin add up to 5.
    travelled += hit.distance + 0.01f;
    ray.origin = hit.point + ray.direction * 0.01f;
  }
  hit.distance += travelled;
  auto* body = hit.object->GetComponent<pk::RigidBody>();
  if (!body) return false;
  selected_ = body;
  selectionDistance_ = hit.distance;
  pointer_ = screenPx;
  // Later finger points use this same depth, so an unmoved finger gives no pull and the part does
  // not jump.
  grabPoint_ = cam->ScreenToWorldPoint({screenPx.x, screenPx.y, selectionDistance_});
  grabPosition_ = hit.object->position();
  velocity = {};
  return true;
}

void DragRigidbody::Release() { selected_ = nullptr; }

void DragRigidbody::Update(const pk::Time&) {
  if (!Cam()) return;
  const pk::Input& in = world().input();
  if (in.pointerDown()) Grab(in.pointerPosition());
  if (in.pointerHeld()) pointer_ = in.pointerPosition();
  if (in.pointerUp()) Release();
}

pk::Vec3 DragRigidbody::PullVelocity(pk::Vec3 fingerWorld, pk::Vec3 bodyPosition, float stepSeconds) const {
  pk::Vec3 v = (fingerWorld - grabPoint_ + grabPosition_ - bodyPosition) * (forceAmount * stepSeconds);
  // Depth is left unclamped. With force 500 and a 0.02 s step the factor is 10: 0.5 away gives 5,
  // while 2 away gives 20, cut to 12.
  v.x = std::clamp(v.x, -maxVelocity, maxVelocity);
  v.y = std::clamp(v.y, -maxVelocity, maxVelocity);
  return v;
}

void DragRigidbody::FixedUpdate(const pk::Time& time) {
  pk::RigidBody* body = selected_.Get();
  pk::Camera* cam = Cam();
  if (!body || !cam) return;
  const pk::Vec3 finger = cam->ScreenToWorldPoint({pointer_.x, pointer_.y, selectionDistance_});
  velocity = PullVelocity(finger, body->object().position(), time.fixedDeltaTime);
  body->SetVelocity(velocity);
}

void DragRigidbody::Dump(nlohmann::json& out) const {
  out["forceAmount"] = forceAmount;
  out["maxVelocity"] = maxVelocity;
  out["velocity"] = {velocity.x, velocity.y, velocity.z};
  pk::RigidBody* body = selected_.Get();
  out["selectedRigidbody"] = body ? body->object().name() : std::string();
}

}  // namespace pufkin
