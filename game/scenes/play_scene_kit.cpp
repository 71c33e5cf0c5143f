/*
 * Builds scene objects in code. Part and Soft both go through Node, which creates the object and
 * places it, and then add a mesh or sprite renderer to it. The soft circle texture is made once in
 * the constructor and shared by the sprites that Soft creates.
 */
#include "game/scenes/play_scene_kit.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/sprite_renderer.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"

namespace pufkin::play {

Look::Look(pk::World& world, pk::Object* root)
    : world_(world), root_(root), soft_(pk::ProceduralTextures::SoftCircle(128)) {}

pk::Object* Look::Node(const char* name, pk::Vec3 at, pk::Vec3 euler, pk::Object* parent) {
  // A null parent falls back to the root given to the constructor, so the position and the Euler
  // angles are relative to whichever of the two is used.
  pk::Object* o = world_.CreateObject(name, parent ? parent : root_);
  o->localPosition = at;
  o->localRotation = pk::Quat::Euler(euler);
  return o;
}

pk::Object* Look::Part(const char* name, pk::MeshPtr mesh, pk::MaterialPtr mat, pk::Vec3 at, pk::Vec3 euler,
                       pk::Object* parent) {
  pk::Object* o = Node(name, at, euler, parent);
  o->AddComponent<pk::MeshRenderer>(std::move(mesh), std::move(mat));
  return o;
}

pk::Object* Look::Soft(const char* name, pk::Vec3 at, pk::Vec2 size, pk::Color color, int order, pk::Vec3 euler,
                       pk::Object* parent) {
  pk::Object* o = Node(name, at, euler, parent);
  pk::Sprite s;
  s.texture = soft_;
  auto* r = o->AddComponent<pk::SpriteRenderer>(s);
  r->size = size;
  r->color = color;
  r->sortingOrder = order;
  return o;
}

pk::MaterialPtr Look::Toon(pk::Color c, float outline) {
  auto m = pk::Material::Toon(c);
  m->SetFloat("_OutlineMultiplier", outline);
  m->SetColor("_OutlineColor", pk::Color::Hex(0x4A2E25));
  return m;
}

MusicPlayer* AddSound(pk::World& world) {
  // Both objects are created without naming a parent, and only the music player is handed back to
  // the caller.
  world.CreateObject("SoundManager")->AddComponent<SoundManager>();
  return world.CreateObject("MusicPlayer")->AddComponent<MusicPlayer>();
}

}  // namespace pufkin::play
