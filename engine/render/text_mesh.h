#pragma once
// Text standing in the world (labels over objects, counters on 3D buttons): drawn in its object's
// local xy plane from the same glyph atlas as the UI, with alpha, sorted with the sprites.
#include <string>

#include "engine/core/component.h"
#include "engine/render/draw2d.h"

namespace pk {

enum class TextAnchor : uint8_t {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
enum class TextAlignment : uint8_t { Left, Center, Right };

class TextMesh final : public Component {
 public:
  TextMesh() = default;
  explicit TextMesh(std::string t) : text(std::move(t)) {}

  std::string text;     // UTF-8, '\n' starts a new line
  float characterSize = 0.5f;  // world height of one line at scale 1
  Color color = Color::White();
  FontStyle style = FontStyle::Regular;
  TextAnchor anchor = TextAnchor::MiddleCenter;
  TextAlignment alignment = TextAlignment::Center;
  float lineSpacing = 1;
  int sortingOrder = 0;
  // Glyphs are rasterised at this many pixels per line and scaled into the world.
  int resolution = 64;

  // Width and height of the block in world units at scale 1.
  Vec2 Size() const;

  std::string TypeName() const override { return "TextMesh"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pk
