/*
 * The Box2D counterpart of the 3D body: velocities go to the live body while rec_ is set and to
 * the component's fields otherwise. Angles are in degrees on this side and in radians inside
 * Box2D, so angular velocity is converted on each crossing.
 */
#include "engine/physics/rigid_body2d.h"

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics2d_internal.h"

namespace pk {

RigidBody2D::~RigidBody2D() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void RigidBody2D::OnEnable() { world().EnsureService<Physics2D>().Register(*this); }
void RigidBody2D::OnDisable() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void RigidBody2D::OnDestroy() { OnDisable(); }

Vec2 RigidBody2D::velocity() const {
  if (!rec_.value) return velocity_;
  b2Vec2 v = rec_.value->body->GetLinearVelocity();
  return {v.x, v.y};
}

void RigidBody2D::SetVelocity(Vec2 v) {
  if (rec_.value) rec_.value->body->SetLinearVelocity({v.x, v.y});
  else velocity_ = v;
}

// The fallback field already holds degrees and needs no conversion. A live body turning at pi
// radians per second reads as 180.
float RigidBody2D::angularVelocity() const {
  return rec_.value ? rec_.value->body->GetAngularVelocity() * kRad2Deg : angularVelocity_;
}

void RigidBody2D::SetAngularVelocity(float degreesPerSecond) {
  if (rec_.value) rec_.value->body->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
  else angularVelocity_ = degreesPerSecond;
}

// Force and Acceleration add up in pendingForce_, so repeated calls sum; the other two modes
// change the velocity immediately. With mass 4, an impulse of 8 adds 2, while a velocity change of
// 8 adds 8.
void RigidBody2D::AddForce(Vec2 force, ForceMode mode) {
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force: pendingForce_ = pendingForce_ + force; break;
    case ForceMode::Acceleration: pendingForce_ = pendingForce_ + force * mass; break;
    case ForceMode::Impulse: SetVelocity(velocity() + force / std::max(mass, 1e-4f)); break;
    case ForceMode::VelocityChange: SetVelocity(velocity() + force); break;
  }
}

void RigidBody2D::Dump(nlohmann::json& out) const {
  Vec2 v = velocity();
  out["velocity"] = {v.x, v.y};
  out["isKinematic"] = isKinematic;
}

}  // namespace pk
