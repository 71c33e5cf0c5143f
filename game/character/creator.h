#pragma once
// Makes the character in a scene: instantiates the template at a marker, under a parent, with
// the scene's own state machine. The scene's controller adapts the new character afterwards.
#include "engine/animation/animator_controller.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"

namespace pufkin {

class Creator final : public pk::Component {
 public:
  // --- designer-set
  pk::Template pufkinPrefab;             // empty: Pufkin's own template
  pk::Handle<pk::Object> pufkinTransform;  // world position, world rotation and local scale to take
  pk::Handle<pk::Object> transform3D;      // parent of the new character
  pk::AnimatorControllerPtr animatorController;  // empty: keep the template's

  // The new character's object.
  pk::Object* CreatePufkin();
};

// The room's adaptations, right after CreatePufkin: slap targets on, idle animations on, no
// rag-doll bodies or joints, no root body or capsule; he looks toward the finger, and in
// development builds carries the developer's Test helper.
void AdaptPufkinForRoom(pk::Object& pufkin);

}  // namespace pufkin
