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
// Quality: High = toon bands, rim, fur, outline; Low = a soft wrapped Lambert on smooth normals, no
// rim, no outline. The room swaps materials of the two levels.
#include <map>
#include <memory>
#include <string>
#include <string_view>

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

  // Names are looked up without building a std::string, so setting or reading a property each
  // frame allocates nothing once the property exists.
  void SetFloat(std::string_view property, float value) { Put(floats_, property, value); }
  float GetFloat(std::string_view property, float fallback = 0) const;
  bool HasFloat(std::string_view property) const { return floats_.find(property) != floats_.end(); }
  void SetColor(std::string_view property, Color value) { Put(colors_, property, value); }
  Color GetColor(std::string_view property, Color fallback = Color::White()) const;
  void SetTexture(std::string_view property, TexturePtr texture) { Put(textures_, property, std::move(texture)); }
  TexturePtr GetTexture(std::string_view property) const;
  void SetTextureOffset(std::string_view property, Vec2 offset) { Put(offsets_, property, offset); }
  Vec2 GetTextureOffset(std::string_view property) const;
  void SetTextureScale(std::string_view property, Vec2 scale) { Put(scales_, property, scale); }
  Vec2 GetTextureScale(std::string_view property) const;
  // Counts changes of the properties, so the renderer can keep what it resolved from them.
  uint32_t revision() const { return revision_; }

  // Shorthands for "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color c) { SetColor("_Color", c); }
  TexturePtr mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(TexturePtr t) { SetTexture("_MainTex", std::move(t)); }
  Vec2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
  void SetMainTextureOffset(Vec2 o) { SetTextureOffset("_MainTex", o); }

 private:
  template <class Map, class V>
  void Put(Map& map, std::string_view key, V&& value) {
    ++revision_;
    if (auto it = map.find(key); it != map.end())
      it->second = std::forward<V>(value);
    else
      map.emplace(std::string(key), std::forward<V>(value));
  }
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, TexturePtr, std::less<>> textures_;
  std::map<std::string, Vec2, std::less<>> offsets_;
  std::map<std::string, Vec2, std::less<>> scales_;
  uint32_t revision_ = 0;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace pk
