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

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time&) override;

 private:
  pk::Vec3 startPos_;
  pk::Vec3 startRotation_;
  bool isGrabOn_ = false;
};

// Removes the root's own rigid body and capsule, as the room and the doll scene do after
// making the character.
void DestroyRootBody(pk::Object& pufkin);

}  // namespace pufkin
