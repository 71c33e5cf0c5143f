#pragma once
// The character holder in the room: keeps Pufkin's face and dirt in step with the needs every
// physics step, and is the handle by which screens and care actions place Pufkin (or hide him
// with a scale of 0).
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace pk {
class Object;
class SpriteRenderer;
}  // namespace pk

namespace pufkin {

class EmotionController;
class EyesController;
class ValuesController;

class BearController final : public pk::Component {
 public:
  // Set when created; the last one made wins.
  static inline pk::Handle<BearController> Instance;

  // --- designer-set (the room wires them to the character it made: see AttachPufkin)
  pk::Handle<EyesController> eyes;
  pk::Handle<EmotionController> emotion;
  std::vector<pk::Handle<pk::SpriteRenderer>> dirts;  // from the first to fade in to the last
  pk::Handle<ValuesController> values;               // the needs; found in the scene when empty

  // The needs' expression: Sad below 50 Shower, else Smile1 below 50 Smile, else Smile2.
  void UpdateEmotion();
  // Dirt sprite i gets alpha ((3 - i) * 32 - Shower) / 20, unclamped (the sprite draws >1 opaque).
  void UpdateDirt();
  void SetBearTransform(pk::Vec3 position, pk::Vec3 scale);
  // Takes the face controllers and dirt sprites of a character made by Creator.
  void AttachPufkin(pk::Object& pufkin);

  static float DirtAlpha(size_t index, float showerNeed) {
    return ((3.0f - static_cast<float>(index)) * 32.0f - showerNeed) / 20.0f;
  }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void FixedUpdate(const pk::Time&) override;

 private:
  ValuesController* Values();
};

}  // namespace pufkin
