#pragma once
// A ball joint with a cone-shaped swing limit and a twist limit, as rag-doll limbs need. It sits on
// the object of one body and holds `connectedBody`; the pose of the two bodies when the joint comes
// into the world is its rest pose. It waits (does nothing) while either body is missing.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/physics/bounds.h"

namespace pk {

namespace detail {
struct JointRec;
}
class RigidBody;

class CharacterJoint final : public Component {
 public:
  Handle<RigidBody> connectedBody;
  Vec3 anchor;                  // pivot, in this object's local space
  Vec3 axis{1, 0, 0};           // twist axis, local
  Vec3 swingAxis{0, 1, 0};      // first swing axis, local (made perpendicular to `axis`)
  float twistLimit = 20;        // degrees each way about `axis`
  float swingLimit1 = 40;       // degrees, cone half-angle about `swingAxis`
  float swingLimit2 = 40;       // degrees, cone half-angle about axis x swingAxis
  bool enableCollision = false; // let the two joined bodies collide

  bool isConnected() const;  // in the world and holding both bodies
  void Dump(nlohmann::json& out) const override;
  std::string TypeName() const override { return "CharacterJoint"; }
  ~CharacterJoint() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics3D;
  detail::Fresh<detail::JointRec*> rec_;
};

using ConeTwistJoint = CharacterJoint;

}  // namespace pk
