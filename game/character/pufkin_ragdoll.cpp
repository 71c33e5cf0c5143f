#include "game/character/pufkin_ragdoll.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"

namespace pufkin {

void PufkinRagdoll::Start() {
  startPos_ = object().position();
  startRotation_ = object().eulerAngles();
}

void PufkinRagdoll::Update(const pk::Time&) {
  if (world().input().KeyDown(pk::Key::A)) EnableDoll();
}

void PufkinRagdoll::_SetActiveGrab_() {
  isGrabOn_ = !isGrabOn_;
  if (isGrabOn_) EnableDoll();
  else DisabeDoll();
}

void PufkinRagdoll::EnableDoll() {
  if (pk::Animator* a = object().GetComponent<pk::Animator>()) a->SetEnabled(false);
  for (auto& e : ragdollElements) {
    pk::Object* part = e.Get();
    if (!part) continue;
    if (auto* body = part->GetComponent<pk::RigidBody>()) body->isKinematic = false;
    if (auto* shape = part->GetComponent<pk::Collider>()) shape->SetEnabled(true);
  }
}

void PufkinRagdoll::DisabeDoll() {
  if (pk::Animator* a = object().GetComponent<pk::Animator>()) a->SetEnabled(true);
  object().SetPosition(startPos_);
  object().SetRotation(pk::Quat::Euler(startRotation_));
  for (auto& e : ragdollElements) {
    pk::Object* part = e.Get();
    if (!part) continue;
    if (auto* body = part->GetComponent<pk::RigidBody>()) body->isKinematic = true;
    if (auto* shape = part->GetComponent<pk::Collider>()) shape->SetEnabled(false);
  }
}

void PufkinRagdoll::DestroyRagdollComponents() {
  for (auto& e : ragdollElements) {
    pk::Object* part = e.Get();
    if (!part) continue;
    if (auto* joint = part->GetComponent<pk::CharacterJoint>()) world().Destroy(joint);
    if (auto* body = part->GetComponent<pk::RigidBody>()) world().Destroy(body);
  }
}

void DestroyRootBody(pk::Object& pufkin) {
  if (auto* body = pufkin.GetComponent<pk::RigidBody>()) pufkin.world().Destroy(body);
  if (auto* capsule = pufkin.GetComponent<pk::CapsuleCollider>()) pufkin.world().Destroy(capsule);
}

void PufkinRagdoll::Dump(nlohmann::json& out) const {
  out["isGrabOn"] = isGrabOn_;
  int bodies = 0;
  for (auto& e : ragdollElements)
    if (e.Get() && e.Get()->GetComponent<pk::RigidBody>()) ++bodies;
  out["bodies"] = bodies;
}

}  // namespace pufkin
