/*
 * Registers a 3D shape with the physics service on enable and unregisters it through its record.
 * Queries about the body and world bounds read that record, with fallbacks when it is not set.
 */
#include "engine/physics/collider.h"

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/physics3d_internal.h"

namespace pk {

Collider::~Collider() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}

void Collider::OnEnable() { world().EnsureService<Physics3D>().Register(*this); }
void Collider::OnDisable() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void Collider::OnDestroy() { OnDisable(); }

RigidBody* Collider::attachedRigidbody() const {
  const detail::ColliderRec* r = rec_.value;
  return r && r->body ? r->body->rb : nullptr;
}

Bounds Collider::bounds() const {
  btVector3 mn, mx;
  const detail::ColliderRec* r = rec_.value;
  if (r && r->shape && r->standalone) {
    r->shape->getAabb(r->standalone->getWorldTransform(), mn, mx);
  } else if (r && r->shape && r->body) {
    // Bullet keeps a body's transform at its centre of mass, so `-com` is applied before `placed`:
    // with com (0, 1, 0), a shape placed at the origin lands 1 below along the body's y axis.
    btTransform t = r->body->body->getWorldTransform() *
                    btTransform(btQuaternion::getIdentity(), -r->body->com) * r->placed;
    r->shape->getAabb(t, mn, mx);
  } else {
    // Without a shape in the world the bounds shrink to one point, the transformed `center`.
    Vec3 p = object().TransformPoint(center);
    return {p, p};
  }
  return {detail::FromBt(mn), detail::FromBt(mx)};
}

void Collider::Dump(nlohmann::json& out) const {
  out["isTrigger"] = isTrigger;
  out["inWorld"] = rec_.value && rec_.value->shape != nullptr;
}

}  // namespace pk
