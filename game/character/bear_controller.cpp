/*
 * Keeps the bear's face and dirt matched to the need values and lets other code place him. Each
 * fixed step reads the values afresh and writes the results straight to the emotion controller and
 * the sprites, so nothing here remembers an earlier mood. AttachPufkin supplies those targets;
 * until then the face step does nothing and the dirt list is empty.
 */
#include "game/character/bear_controller.h"

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/render/sprite_renderer.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_parts.h"
#include "game/state/values_controller.h"

namespace pufkin {

void BearController::Awake() { Instance = this; }

ValuesController* BearController::Values() {
  if (ValuesController* v = values.Get()) return v;
  // The search result is kept in the handle, so the scene is searched again only while nothing is
  // found or after the object has gone.
  values = world().FindObjectOfType<ValuesController>(true);
  return values.Get();
}

void BearController::FixedUpdate(const pk::Time&) {
  UpdateEmotion();
  UpdateDirt();
}

void BearController::UpdateEmotion() {
  ValuesController* v = Values();
  EmotionController* e = emotion.Get();
  if (!v || !e) return;
  const float shower = v->values[static_cast<size_t>(ActionType::Shower)];
  const float smile = v->values[static_cast<size_t>(ActionType::Smile)];
  // Shower is tested first and outranks Smile: Shower 30 with Smile 90 still gives Sad.
  if (shower < 50) e->SetEmotion(EmotionType::Sad, 0);
  else if (smile < 50) e->SetEmotion(EmotionType::Smile1, 0);
  else e->SetEmotion(EmotionType::Smile2, 0);
}

void BearController::UpdateDirt() {
  ValuesController* v = Values();
  if (!v) return;
  const float shower = v->values[static_cast<size_t>(ActionType::Shower)];
  // At Shower 50 the first three sprites get 2.3, 0.7 and -0.9: full, partly faded in and not
  // visible.
  for (size_t i = 0; i < dirts.size(); ++i)
    if (pk::SpriteRenderer* s = dirts[i].Get()) s->color = pk::Color::White().WithAlpha(DirtAlpha(i, shower));
}

void BearController::SetBearTransform(pk::Vec3 position, pk::Vec3 scale) {
  object().localPosition = position;
  object().localScale = scale;
}

void BearController::AttachPufkin(pk::Object& pufkin) {
  PufkinParts* parts = pufkin.GetComponent<PufkinParts>();
  if (!parts) return;
  eyes = parts->eyes;
  emotion = parts->emotion;
  dirts = parts->dirts;
}

void BearController::Dump(nlohmann::json& out) const {
  pk::Vec3 p = object().localPosition, s = object().localScale;
  out["localPosition"] = {p.x, p.y, p.z};
  out["localScale"] = {s.x, s.y, s.z};
  auto a = nlohmann::json::array();
  // An empty handle still writes a 0, so positions in the output match the sprite indices.
  for (const auto& d : dirts) a.push_back(d.Get() ? d.Get()->color.a : 0.0f);
  out["dirtAlphas"] = a;
}

}  // namespace pufkin
