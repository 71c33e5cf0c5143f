/*
 * Draws a node's rectangle as a sprite or as a procedural rounded panel. Draw drops what would be
 * invisible, limits fill amount and corner radius to usable ranges, and wraps DrawBody in the
 * saturation push and pop, so these stay paired whichever branch DrawBody returns from. DrawBody
 * lays the shadow first and the picture or panel over it.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace pk {

float Image::GetFloat(const std::string& name, float fallback) const {
  auto it = materialFloats.find(name);
  return it == materialFloats.end() ? fallback : it->second;
}

Rect Image::SpriteRect(const Rect& r) const {
  if (!preserveAspect || !sprite || sprite->height() <= 0 || r.w <= 0 || r.h <= 0) return r;
  // The aspect is that of the part chosen by `uv`: a 200x100 sprite with uv.w 0.5 counts as
  // 100x100, aspect 1. In a 300x100 rectangle the full width would need height 300, so height
  // decides and a 100x100 result is centred, 100 units in from the left.
  float aspect = (sprite->width() * uv.w) / std::max(1e-6f, sprite->height() * uv.h);
  float w = r.w, h = r.w / aspect;
  if (h > r.h) {
    h = r.h;
    w = r.h * aspect;
  }
  return {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
}

namespace {
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

void Image::Draw(Draw2D& draw, const UiNode& node) const {
  Rect r = node.rect;
  if (r.w <= 0 || r.h <= 0) return;
  Color c = FinalColor(node);
  if (c.a <= 0.001f) return;
  Fill fill{fillMethod, std::clamp(fillAmount, 0.0f, 1.0f), fillOrigin, fillClockwise};
  if (fill.method != FillMethod::None && fill.amount <= 0) return;
  float radius = std::min(cornerRadius, std::min(r.w, r.h) * 0.5f);
  bool grey = saturation < 1;
  if (grey) draw.PushSaturation(std::clamp(saturation, 0.0f, 1.0f));
  DrawBody(draw, r, c, fill, radius);
  if (grey) draw.PopSaturation();
}

void Image::DrawBody(Draw2D& draw, const Rect& r, Color c, const Fill& fill, float radius) const {

  if (shadowSoftness > 0 && fill.method == FillMethod::None) {
    Color sc = shadowColor;
    sc.a *= c.a;
    draw.DrawShadow({r.x + shadowOffset.x, r.y + shadowOffset.y, r.w, r.h}, radius, shadowSoftness, sc);
  }
  if (sprite) {
    draw.DrawImage(sprite.get(), SpriteRect(r), c, uv, fill, radius);
    // The border is a clear panel over the sprite and follows the whole rectangle, not the
    // letterboxed picture.
    if (borderWidth > 0 && borderColor.a > 0) {
      PanelStyle frame = PanelStyle::Solid(Color::Clear());
      frame.WithBorder(Mul(borderColor, {1, 1, 1, c.a}), borderWidth);
      draw.DrawRoundedRect(r, radius, frame);
    }
    return;
  }
  PanelStyle style = gradient ? PanelStyle::Gradient(Mul(gradientTop, c), Mul(gradientBottom, c)) : PanelStyle::Solid(c);
  if (borderWidth > 0) style.WithBorder(Mul(borderColor, {1, 1, 1, c.a}), borderWidth);
  style.WithFill(fill);
  draw.DrawRoundedRect(r, radius, style);
}

void Image::Dump(nlohmann::json& out) const {
  out["color"] = {color.r, color.g, color.b, color.a};
  if (fillMethod != FillMethod::None) out["fillAmount"] = fillAmount;
  if (sprite) out["sprite"] = {sprite->width(), sprite->height()};
}

}  // namespace pk
