/*
 * Enabling the joint registers it with the physics service; disabling, destruction and the
 * destructor take it out again through the record, if one is set.
 */
#include "engine/physics/character_joint.h"

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/physics3d_internal.h"

namespace pk {

CharacterJoint::~CharacterJoint() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}

void CharacterJoint::OnEnable() { world().EnsureService<Physics3D>().Register(*this); }
void CharacterJoint::OnDisable() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void CharacterJoint::OnDestroy() { OnDisable(); }

// A record alone is not enough: a registered joint may still have no constraint.
bool CharacterJoint::isConnected() const { return rec_.value && rec_.value->constraint != nullptr; }

void CharacterJoint::Dump(nlohmann::json& out) const { out["connected"] = isConnected(); }

}  // namespace pk
