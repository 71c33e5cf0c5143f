#pragma once
// The named parts of a character made from Pufkin's template, so scene code, the wardrobe and
// the room find them without walking paths: the clothes' bones, the face controllers, the dirt
// spots, the touch zones' parent.
#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Object;
class SpriteRenderer;
class MeshRenderer;
}  // namespace pk

namespace pufkin {

class EmotionController;
class EyesController;
class PufkinFace;

class PufkinParts final : public pk::Component {
 public:
  // Bones that carry clothes: a hat on `head`, glasses on `face`, a shirt on `torso`, trousers on
  // `hips` and both `legs`, shoes on both `feet` (index 0 left, 1 right).
  pk::Handle<pk::Object> hips, torso, head, face;
  std::array<pk::Handle<pk::Object>, 2> arms, hands, legs, feet;
  pk::Handle<pk::Object> tail;

  pk::Handle<EmotionController> emotion;
  pk::Handle<EyesController> eyes;
  std::vector<pk::Handle<pk::SpriteRenderer>> dirts;  // belly, cheek, leg: first to fade in first
  pk::Handle<pk::Object> touchZones;                  // parent of the body's touch zones (off)
  std::vector<pk::Handle<pk::MeshRenderer>> bodyRenderers;  // everything the quality switch changes
};

}  // namespace pufkin
