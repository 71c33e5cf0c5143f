/*
 * Works out a sprite's world size and dumps the renderer's state to JSON.
 */
#include "engine/render/sprite_renderer.h"

#include <nlohmann/json.hpp>

namespace pk {

Vec2 Sprite::Size() const {
  if (!texture || pixelsPerUnit <= 0) return {1, 1};
  // A texture 200 pixels wide with uv.w 0.5 at 100 pixels per unit is 1 unit wide.
  return {texture->width() * uv.w / pixelsPerUnit, texture->height() * uv.h / pixelsPerUnit};
}

Vec2 SpriteRenderer::WorldSize() const {
  if (size.x > 0 && size.y > 0) return size;
  return sprite.Size();
}

void SpriteRenderer::Dump(nlohmann::json& out) const {
  out["color"] = {color.r, color.g, color.b, color.a};
  out["sortingOrder"] = sortingOrder;
  out["hasTexture"] = sprite.texture != nullptr;
}

}  // namespace pk
