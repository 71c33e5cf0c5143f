#pragma once
// How a surface looks: a shader and named properties, set by game code the way designers name
// them ("_Color", "_MainTex" offset, "_Adjust3", "_Timera", "_OutlineMultiplier", "_Cull").
// Materials are shared by reference: changing one changes every renderer that uses it (the outline
// pulse drives one material for all its sprites); Clone() gives a private copy.
//
// What the properties do on screen:
//   every shader: "_Color" tint; "_MainTex" texture, its offset and scale; "_Timera" (time, e.g. a
//     background's clock) scrolls the uvs by ("_ScrollSpeedX", "_ScrollSpeedY") per unit (default
//     0.1, 0), so the moving backgrounds of the minigames scroll; "_Cull" 0 off, 1 front, 2 back.
//   Toon: banded light with "_ShadeColor" in shadow, rim light "_RimColor"/"_RimPower", an
//     inverted-hull outline "_OutlineColor" of width "_OutlineWidth" (world units) x
//     "_OutlineMultiplier" (0 hides it); "_Adjust3" pulses it (width x (1 + 5 x _Adjust3), brighter).
//   Sprite: unlit with alpha; "_OutlineMultiplier" scales its alpha (0 hides a highlight sprite),
//     "_Adjust3" pulses brightness and alpha (highlights that invite a tap).
//   Unlit: texture x colour, no light.
// Quality: High = toon bands, rim, outline and smooth shading; Low = flat faceted Lambert, no rim,
// no outline. The room swaps materials of the two levels.
#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace pk {

enum class ShaderKind : uint8_t { Toon, Unlit, Sprite };
enum class GraphicsQuality : uint8_t { Low, High };

class Material {
 public:
  explicit Material(ShaderKind shader = ShaderKind::Toon, std::string name = {});
  static std::shared_ptr<Material> Create(ShaderKind shader, std::string name = {}) {
    return std::make_shared<Material>(shader, std::move(name));
  }
  // A Toon material with the usual look (colour, shadow tint, rim, outline) in one line.
  static std::shared_ptr<Material> Toon(Color color, GraphicsQuality quality = GraphicsQuality::High);
  static std::shared_ptr<Material> Unlit(Color color, TexturePtr texture = nullptr);
  static std::shared_ptr<Material> Sprite(Color color = Color::White());
  std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }

  std::string name;
  ShaderKind shader;
  GraphicsQuality quality = GraphicsQuality::High;
  // Drawn after opaque objects, back to front, with alpha blending (sprites always are).
  bool transparent = false;
  int renderQueue = 0;  // among transparent things: lower draws first

  void SetFloat(const std::string& property, float value) { floats_[property] = value; }
  float GetFloat(const std::string& property, float fallback = 0) const;
  bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }
  void SetColor(const std::string& property, Color value) { colors_[property] = value; }
  Color GetColor(const std::string& property, Color fallback = Color::White()) const;
  void SetTexture(const std::string& property, TexturePtr texture) { textures_[property] = std::move(texture); }
  TexturePtr GetTexture(const std::string& property) const;
  void SetTextureOffset(const std::string& property, Vec2 offset) { offsets_[property] = offset; }
  Vec2 GetTextureOffset(const std::string& property) const;
  void SetTextureScale(const std::string& property, Vec2 scale) { scales_[property] = scale; }
  Vec2 GetTextureScale(const std::string& property) const;

  // Shorthands for "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }
  TexturePtr mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(TexturePtr t) { SetTexture("_MainTex", std::move(t)); }
  Vec2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
  void SetMainTextureOffset(Vec2 o) { SetTextureOffset("_MainTex", o); }

 private:
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
  std::map<std::string, TexturePtr> textures_;
  std::map<std::string, Vec2> offsets_;
  std::map<std::string, Vec2> scales_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace pk
