#pragma once
// A picture or a procedural panel: a sprite (texture) or a rounded rectangle with a gradient,
// a border and a soft shadow; either can be filled partly (timers, progress bars) horizontally,
// vertically or radially.
#include <map>
#include <string>

#include "engine/render/draw2d.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace pk {

class Image final : public Graphic {
 public:
  TexturePtr sprite;         // null: a procedural panel in `color`
  Rect uv{0, 0, 1, 1};       // part of the sprite, origin bottom left
  bool preserveAspect = false;

  // --- procedural look (canvas units)
  float cornerRadius = 0;
  bool gradient = false;     // vertical, top to bottom; both ends multiplied by `color`
  Color gradientTop = Color::White();
  Color gradientBottom = Color::White();
  float borderWidth = 0;
  Color borderColor = Color::Clear();
  float shadowSoftness = 0;  // 0: no shadow
  Vec2 shadowOffset{0, -6};
  Color shadowColor{0.18f, 0.12f, 0.30f, 0.28f};

  // --- fill
  FillMethod fillMethod = FillMethod::None;
  float fillAmount = 1;
  FillOrigin fillOrigin = FillOrigin::Left;
  bool fillClockwise = true;

  // 0 draws the image in greys (a locked item), 1 as it is.
  float saturation = 1;

  // --- named material properties ("_Adjust3", "_Timera"...) for effects that read them
  std::map<std::string, float> materialFloats;
  void SetFloat(const std::string& name, float value) { materialFloats[name] = value; }
  float GetFloat(const std::string& name, float fallback = 0) const;

  // Convenience setups.
  Image& Panel(Color fill, float radius) { color = fill; cornerRadius = radius; return *this; }
  Image& Gradient(Color top, Color bottom) { gradient = true; gradientTop = top; gradientBottom = bottom; return *this; }
  Image& Border(Color c, float width) { borderColor = c; borderWidth = width; return *this; }
  Image& Shadow(float softness, Vec2 offset = {0, -6}, Color c = {0.18f, 0.12f, 0.30f, 0.28f}) {
    shadowSoftness = softness; shadowOffset = offset; shadowColor = c; return *this;
  }

  void Draw(Draw2D& draw, const UiNode& node) const override;
  std::string TypeName() const override { return "Image"; }
  void Dump(nlohmann::json& out) const override;

  // Where the sprite goes inside `rect` (letterboxed when preserveAspect).
  Rect SpriteRect(const Rect& rect) const;

 private:
  void DrawBody(Draw2D& draw, const Rect& r, Color c, const Fill& fill, float radius) const;
};

}  // namespace pk
