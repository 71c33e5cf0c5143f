/*
 * Builds materials from a shader kind and reads their named properties back. The factories go
 * through Create and the setters; the getters look a name up in the map for its value type and
 * return a default, without storing it, when the name was never set.
 */
#include "engine/render/material.h"

namespace pk {

Material::Material(ShaderKind s, std::string n) : name(std::move(n)), shader(s) {
  transparent = s == ShaderKind::Sprite;
}

std::shared_ptr<Material> Material::Toon(Color color, GraphicsQuality quality) {
  auto m = Create(ShaderKind::Toon);
  m->SetColor("_Color", color);
  m->quality = quality;
  return m;
}

std::shared_ptr<Material> Material::Unlit(Color color, TexturePtr texture) {
  auto m = Create(ShaderKind::Unlit);
  m->SetColor("_Color", color);
  // A null texture stores no entry, though GetTexture returns null either way.
  if (texture) m->SetMainTexture(std::move(texture));
  return m;
}

std::shared_ptr<Material> Material::Sprite(Color color) {
  auto m = Create(ShaderKind::Sprite);
  m->SetColor("_Color", color);
  return m;
}

float Material::GetFloat(std::string_view p, float fallback) const {
  auto it = floats_.find(p);
  return it == floats_.end() ? fallback : it->second;
}

Color Material::GetColor(std::string_view p, Color fallback) const {
  auto it = colors_.find(p);
  return it == colors_.end() ? fallback : it->second;
}

TexturePtr Material::GetTexture(std::string_view p) const {
  auto it = textures_.find(p);
  return it == textures_.end() ? nullptr : it->second;
}

Vec2 Material::GetTextureOffset(std::string_view p) const {
  auto it = offsets_.find(p);
  return it == offsets_.end() ? Vec2{} : it->second;
}

Vec2 Material::GetTextureScale(std::string_view p) const {
  auto it = scales_.find(p);
  // An unset scale must be 1, since 0 would squeeze the uvs to a single point.
  return it == scales_.end() ? Vec2{1, 1} : it->second;
}

}  // namespace pk
