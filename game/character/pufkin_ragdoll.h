#pragma once
// Pufkin as a rag doll: his body parts carry shapes, bodies and joints that stay kinematic and
// switched off while he is animated. The doll scene switches between the two; the room removes
// the bodies and joints right after making him, so there he is an animated figure only.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Object;
}

namespace pufkin {

class PufkinRagdoll final : public pk::Component {
 public:
  // --- designer-set: the body parts (each with a shape; a body and a joint unless removed)
  std::vector<pk::Handle<pk::Object>> ragdollElements;

  void _SetActiveGrab_();
  void DisabeDoll();
  void DestroyRagdollComponents();
  bool isGrabOn() const { return isGrabOn_; }
  void SetGrabOn(bool on) { isGrabOn_ = on; }  // the doll scene's reset flips it too
  void EnableDoll();
  // Whether the body is a rag doll now (the flag above is the doll button's, which the scale
  // modes leave as it is).
  bool dollOn() const { return dollOn_; }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time&) override;

 private:
  pk::Vec3 startPos_;
  pk::Vec3 startRotation_;
  bool isGrabOn_ = false;
  bool dollOn_ = false;
  // Each part's local pose on the first frame: the pose comes back exactly, also for bones the
  // animation does not move.
  struct PartPose {
    pk::Vec3 position;
    pk::Quat rotation;
    pk::Vec3 scale;
  };
  std::vector<PartPose> restPose_;
  bool started_ = false;
  void RecordStart();
};

// Removes the root's own rigid body and capsule, as the room and the doll scene do after
// making the character.
void DestroyRootBody(pk::Object& pufkin);

}  // namespace pufkin
