#pragma once
// Grabbing and throwing Pufkin's body parts with the finger (on the doll scene's camera). A press
// on a part with a body grabs it; each physics step the part's velocity pulls it towards where
// the finger now points at the grab's depth, bounded sideways by maxVelocity; letting go throws
// it with the last velocity.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/camera.h"
#include "engine/core/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"

namespace pk {
class Camera;
class RigidBody;
}  // namespace pk

namespace pufkin {

class DragRigidbody final : public pk::Component {
 public:
  // --- designer-set
  float forceAmount = 500;
  float maxVelocity = 12;
  pk::Vec3 velocity;  // the velocity last given to the grabbed body
  // Shapes the finger reaches through (the glass in front of the doll's box).
  std::vector<pk::Handle<pk::Collider>> seeThrough;

  // Grabs what the ray through this screen point hits first, if it has a body; false otherwise.
  bool Grab(pk::Vec2 screenPx);
  void Release();
  pk::RigidBody* selectedRigidbody() const { return selected_.Get(); }
  // The pull for a finger at worldPoint (before the body is given it): the rule of each step.
  pk::Vec3 PullVelocity(pk::Vec3 fingerWorld, pk::Vec3 bodyPosition, float stepSeconds) const;

  std::string TypeName() const override { return "DragRigidbody"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time&) override;
  void FixedUpdate(const pk::Time& time) override;

 private:
  pk::Camera* Cam();
  pk::Handle<pk::RigidBody> selected_;
  pk::Handle<pk::Camera> targetCamera_;
  pk::Vec3 grabPoint_, grabPosition_;
  float selectionDistance_ = 0;
  pk::Vec2 pointer_;
};

}  // namespace pufkin
