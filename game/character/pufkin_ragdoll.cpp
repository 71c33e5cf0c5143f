/*
 * Switches the character between animation and physics. The first call to start, enable or disable
 * records the root's place and the local pose of each part; enabling then stops the animator and
 * frees the bodies, and disabling puts the recorded pose back and makes the bodies kinematic
 * again. The pose list runs parallel to ragdollElements, so that list must keep its order once
 * recorded.
 */
#include "game/character/pufkin_ragdoll.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "game/character/pufkin_scale.h"

namespace pufkin {

void PufkinRagdoll::Start() { RecordStart(); }

// Only the first call records. Later ones return at once, so a pose already bent by physics can't
// replace the rest pose.
void PufkinRagdoll::RecordStart() {
  if (started_) return;
  started_ = true;
  startPos_ = object().position();
  startRotation_ = object().eulerAngles();
  restPose_.clear();
  for (auto& e : ragdollElements) {
    pk::Object* part = e.Get();
    // A missing part still gets an empty entry, which keeps index i the same part in both lists.
    restPose_.push_back(part ? PartPose{part->localPosition, part->localRotation, part->localScale} : PartPose{});
  }
}

void PufkinRagdoll::Update(const pk::Time&) {
  if (world().input().KeyDown(pk::Key::A)) EnableDoll();
}

void PufkinRagdoll::_SetActiveGrab_() {
  isGrabOn_ = !isGrabOn_;
  if (isGrabOn_) EnableDoll();
  else DisabeDoll();
}

// Leaves isGrabOn_ alone, so the button's flag and dollOn_ can differ, as when the A key calls
// this.
void PufkinRagdoll::EnableDoll() {
  RecordStart();  // switched on in the frame he was made
  if (PufkinScale* scale = PufkinScale::Instance.Get()) scale->scaleMult = 0;
  dollOn_ = true;
  // A running animator would keep writing the bones that physics now moves.
  if (pk::Animator* a = object().GetComponent<pk::Animator>()) a->SetEnabled(false);
  for (auto& e : ragdollElements) {
    pk::Object* part = e.Get();
    if (!part) continue;
    if (auto* body = part->GetComponent<pk::RigidBody>()) body->isKinematic = false;
    if (auto* shape = part->GetComponent<pk::Collider>()) shape->SetEnabled(true);
  }
}

void PufkinRagdoll::DisabeDoll() {
  RecordStart();
  dollOn_ = false;
  if (pk::Animator* a = object().GetComponent<pk::Animator>()) a->SetEnabled(true);
  object().SetPosition(startPos_);
  object().SetRotation(pk::Quat::Euler(startRotation_));
  for (size_t i = 0; i < ragdollElements.size(); ++i) {
    pk::Object* part = ragdollElements[i].Get();
    if (!part) continue;
    // A part added after the recording has no pose to return to, but its physics is still switched
    // off below.
    if (i < restPose_.size()) {
      // Back where the pose has it; a grown or shrunk part keeps its size.
      part->localPosition = restPose_[i].position;
      part->localRotation = restPose_[i].rotation;
    }
    if (auto* body = part->GetComponent<pk::RigidBody>()) {
      body->isKinematic = true;
      // Clears the motion left from the last fall, so it isn't carried into the next one.
      body->SetVelocity({});
      body->SetAngularVelocity({});
    }
    if (auto* shape = part->GetComponent<pk::Collider>()) shape->SetEnabled(false);
  }
}

// The joint goes before the body it is attached to. Colliders stay on the parts.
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
  out["dollOn"] = dollOn_;
  int joints = 0;
  nlohmann::json parts = nlohmann::json::object();
  for (auto& e : ragdollElements) {
    pk::Object* part = e.Get();
    if (!part) continue;
    if (auto* j = part->GetComponent<pk::CharacterJoint>(); j && j->isConnected()) ++joints;
    const pk::Vec3 p = part->position();
    nlohmann::json one = {{"position", {p.x, p.y, p.z}}, {"scale", part->localScale.x}};
    if (auto* body = part->GetComponent<pk::RigidBody>()) {
      const pk::Vec3 v = body->velocity();
      one["speed"] = v.Length();
      one["spin"] = body->angularVelocity().Length();
    }
    // Keyed by name, so of two parts with the same name only the later one shows.
    parts[part->name()] = one;
  }
  out["joints"] = joints;
  out["parts"] = parts;
}

}  // namespace pufkin
