/*
 * Routes a 3D body's motion state to one of two places. While rec_ is set, velocities are read
 * from and written to the Bullet body; without it they live in the component's own fields. Forces
 * and steady torques only add up in pending sums, whereas impulses and velocity changes act at
 * once through the same setters.
 */
#include "engine/physics/rigid_body.h"

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/physics3d_internal.h"

namespace pk {

// Can run with no record, for example when the component was never enabled, hence the test of
// rec_.
RigidBody::~RigidBody() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}

void RigidBody::OnEnable() { world().EnsureService<Physics3D>().Register(*this); }
void RigidBody::OnDisable() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void RigidBody::OnDestroy() { OnDisable(); }

Vec3 RigidBody::velocity() const {
  return rec_.value ? detail::FromBt(rec_.value->body->getLinearVelocity()) : velocity_;
}

void RigidBody::SetVelocity(Vec3 v) {
  if (rec_.value) rec_.value->body->setLinearVelocity(detail::ToBt(v));
  else velocity_ = v;
}

Vec3 RigidBody::angularVelocity() const {
  return rec_.value ? detail::FromBt(rec_.value->body->getAngularVelocity()) : angularVelocity_;
}

void RigidBody::SetAngularVelocity(Vec3 w) {
  if (rec_.value) rec_.value->body->setAngularVelocity(detail::ToBt(w));
  else angularVelocity_ = w;
}

// Kinematic bodies ignore forces, though SetVelocity still works on them. Acceleration is
// multiplied by mass so that mass cancels out later: 3 at mass 2 is stored as 6. An impulse of 10
// at mass 2 adds 5 to the velocity; the 1e-4 floor keeps a zero mass from dividing by zero.
void RigidBody::AddForce(Vec3 force, ForceMode mode) {
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force: pendingForce_ += force; break;
    case ForceMode::Acceleration: pendingForce_ += force * mass; break;
    case ForceMode::Impulse: SetVelocity(velocity() + force / std::max(mass, 1e-4f)); break;
    case ForceMode::VelocityChange: SetVelocity(velocity() + force); break;
  }
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force: pendingTorque_ += torque; break;
    case ForceMode::Acceleration: pendingTorque_ += torque * mass; break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange:
      if (rec_.value && rec_.value->inWorld && !rec_.value->kinematic) {
        btRigidBody& b = *rec_.value->body;
        btVector3 t = detail::ToBt(torque);
        if (mode == ForceMode::Impulse) b.applyTorqueImpulse(t);
        else b.setAngularVelocity(b.getAngularVelocity() + t);
      } else {
        angularVelocity_ += torque;
      }
      break;
  }
}

// Bullet keeps a body's origin at its centre of mass, so this can differ from the object's
// position.
Vec3 RigidBody::worldCenterOfMass() const {
  if (!rec_.value) return object().position();
  return detail::FromBt(rec_.value->body->getWorldTransform().getOrigin());
}

void RigidBody::Dump(nlohmann::json& out) const {
  Vec3 v = velocity();
  out["velocity"] = {v.x, v.y, v.z};
  out["isKinematic"] = isKinematic;
  out["mass"] = mass;
}

}  // namespace pk
