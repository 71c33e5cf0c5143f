#pragma once
// Small helpers the doll scene and the 3D games share to dress their scenes: toon parts, soft
// round sprites, and the sound manager and music player every play scene has.
#include <memory>

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

class MusicPlayer;

namespace play {

class Look {
 public:
  Look(pk::World& world, pk::Object* root);
  pk::Object* Node(const char* name, pk::Vec3 at = {}, pk::Vec3 euler = {}, pk::Object* parent = nullptr);
  pk::Object* Part(const char* name, pk::MeshPtr mesh, pk::MaterialPtr mat, pk::Vec3 at = {}, pk::Vec3 euler = {},
                   pk::Object* parent = nullptr);
  // A soft round glow or shadow sprite of `size` world units.
  pk::Object* Soft(const char* name, pk::Vec3 at, pk::Vec2 size, pk::Color color, int order, pk::Vec3 euler = {},
                   pk::Object* parent = nullptr);
  // A lit toon material with the game's brown outline.
  static pk::MaterialPtr Toon(pk::Color c, float outline = 1);

 private:
  pk::World& world_;
  pk::Object* root_;
  pk::TexturePtr soft_;
};

// The sound manager and the music player of a play scene (the player's controls are the room's;
// play scenes show none).
MusicPlayer* AddSound(pk::World& world);

}  // namespace play
}  // namespace pufkin
