#pragma once
// A picture in the world: a textured quad in its object's local xy plane (facing a camera that
// looks along +z), sized by pixelsPerUnit, tinted, drawn with alpha after opaque meshes in order
// of sortingOrder and then far to near.
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace pk {

struct Sprite {
  TexturePtr texture;
  Rect uv{0, 0, 1, 1};           // part of the texture, origin bottom left
  float pixelsPerUnit = 100;
  Vec2 pivot{0.5f, 0.5f};        // 0..1 of the sprite's size
  // World size of the sprite at scale 1.
  Vec2 Size() const;
};

class SpriteRenderer final : public Component {
 public:
  SpriteRenderer() = default;
  explicit SpriteRenderer(Sprite s) : sprite(std::move(s)) {}

  Sprite sprite;
  Color color = Color::White();
  int sortingOrder = 0;
  bool flipX = false, flipY = false;
  // Turn the quad to face the camera (puffs, sparkles) instead of lying in the object's plane.
  bool billboard = false;
  // Null: the default sprite material. Setting one (ColorSelector) shares it with other sprites.
  MaterialPtr material;
  // Overrides sprite.Size() when both are > 0 (world units at scale 1).
  Vec2 size{0, 0};

  Vec2 WorldSize() const;

  std::string TypeName() const override { return "SpriteRenderer"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pk
