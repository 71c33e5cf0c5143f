// The doll scene: Pufkin in a small playroom box, three mode buttons and the way home. The box's
// floor and walls are real shapes, so a thrown part bounces back into view.
#include <array>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "game/character/creator.h"
#include "game/character/doll_scene_controller.h"
#include "game/character/drag_rigidbody.h"
#include "game/character/pufkin_animations.h"
#include "game/character/pufkin_scale.h"
#include "game/scenes/play_scene_kit.h"
#include "game/scenes/scenes.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

using pk::Color;
using pk::Object;
using pk::Vec3;

namespace {

// The play box (world units): Pufkin's feet at y 0, the camera in front of him.
constexpr float kHalfWidth = 3.9f;
constexpr float kCeiling = 4.2f;
constexpr float kBackZ = 1.4f;
constexpr float kFrontZ = -1.3f;

}  // namespace

void BuildDollScene(pk::World& world) {
  world.EnsureService<pk::Physics3D>();
  play::AddSound(world);

  if (auto* renderer = world.GetService<pk::Renderer>()) {
    renderer->lightDirection = Vec3{-0.4f, 0.8f, -0.55f}.Normalized();
    renderer->lightColor = Color(1.0f, 0.96f, 0.9f);
    renderer->ambientColor = Color(0.5f, 0.47f, 0.58f);
  }

  Object* cam = world.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->localPosition = {0, 1.5f, -7.4f};
  cam->localRotation = pk::Quat::Euler(4, 0, 0);
  auto* camera = cam->AddComponent<pk::Camera>();
  camera->fieldOfView = 40;
  camera->backgroundColor = Color::Hex(0xEADCF5);
  camera->nearClip = 0.3f;
  camera->farClip = 60;
  auto* drag = cam->AddComponent<DragRigidbody>();
  drag->maxVelocity = 12;

  // --- the playroom: lavender wallpaper, a wooden floor, a rug
  Object* room = world.CreateObject("DollRoom");
  play::Look look(world, room);
  auto wall = pk::Material::Unlit(Color::White(), pk::ProceduralTextures::Wallpaper(
                                                      256, Color::Hex(0xEFE4FF), Color::Hex(0xE3D3FA), Color::Hex(0xF4A7C0)));
  look.Part("BackWall", pk::Mesh::Quad({12, 7}, {12 / 1.6f, 7 / 1.6f}), wall, {0, 2.9f, kBackZ + 0.02f});
  auto wood = pk::Material::Toon(Color::White());
  wood->SetMainTexture(pk::ProceduralTextures::WoodFloor(256, Color::Hex(0xE8BC8A), Color::Hex(0xA8754A), 4, 3));
  wood->SetFloat("_OutlineMultiplier", 0);
  look.Part("Floor", pk::Mesh::Plane({12, 8}, 1, {3.5f, 2.3f}), wood, {0, 0, kBackZ - 4});
  look.Soft("Rug", {0, 0.01f, 0}, {5.2f, 2.6f}, Color::Hex(0xF7B6C8).WithAlpha(0.85f), 1, {90, 0, 0});
  look.Soft("Shadow", {0, 0.02f, 0}, {1.8f, 0.9f}, Color(0.3f, 0.15f, 0.3f, 0.3f), 2, {90, 0, 0});
  // Toys along the back wall, for a room that looks lived in.
  look.Part("Ball", pk::Mesh::Sphere(0.32f), look.Toon(Color::Hex(0xFF8A7A)), {-3.0f, 0.32f, 0.9f});
  look.Part("Cube", pk::Mesh::RoundedBox({0.55f, 0.55f, 0.55f}, 0.08f), look.Toon(Color::Hex(0x8EC9FF)),
            {3.0f, 0.28f, 0.9f}, {0, 25, 0});
  look.Part("Cube2", pk::Mesh::RoundedBox({0.4f, 0.4f, 0.4f}, 0.06f), look.Toon(Color::Hex(0xFFD66B)),
            {3.05f, 0.76f, 0.9f}, {0, -10, 0});

  // --- the box's shapes: floor, ceiling, four walls (the front one invisible)
  Object* box = world.CreateObject("PlayBox");
  auto wallShape = [&](const char* name, Vec3 center, Vec3 size) -> pk::Collider* {
    Object* o = world.CreateObject(name, box);
    o->localPosition = center;
    auto* c = o->AddComponent<pk::BoxCollider>();
    c->size = size;
    c->friction = 0.9f;
    c->bounciness = 0.1f;
    return c;
  };
  wallShape("FloorShape", {0, -1, 0}, {20, 2, 20});
  wallShape("CeilingShape", {0, kCeiling + 1, 0}, {20, 2, 20});
  wallShape("LeftShape", {-kHalfWidth - 1, 2, 0}, {2, 12, 20});
  wallShape("RightShape", {kHalfWidth + 1, 2, 0}, {2, 12, 20});
  wallShape("BackShape", {0, 2, kBackZ + 1}, {20, 12, 2});
  // No shape in front: it would stand between the finger and Pufkin. The controller keeps the
  // parts behind that line instead.

  // --- Pufkin: made by the controller on its first frame, standing on the rug
  Object* holder = world.CreateObject("Bear");
  Object* marker = world.CreateObject("PufkinTransform", holder);
  marker->localPosition = {0, 0.02f, 0};
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->pufkinTransform = marker;
  creator->transform3D = holder;
  creator->animatorController = DollAnimatorController();

  auto* scale = world.CreateObject("PufkinScale")->AddComponent<PufkinScale>();

  // --- the buttons: modes on the left, home on the right
  Object* canvas = kit::BuildCanvas(world);
  canvas->GetComponent<pk::Canvas>()->referenceResolution = {960, 540};
  Object* screen = kit::MakeFill(*canvas, "DollScreen");
  auto* controller = screen->AddComponent<DollSceneController>();
  controller->creator = creator;
  controller->pufkinScale = scale;
  controller->frontZ = kFrontZ;
  controller->playBox = {{-kHalfWidth - 0.6f, -0.8f, kFrontZ - 0.6f}, {kHalfWidth + 0.6f, kCeiling + 0.6f, kBackZ + 0.6f}};
  struct Mode {
    const char* name;
    const char* label;
    pk::IconType icon;
    const kit::ButtonStyle* look;
  };
  const std::array<Mode, 3> modes = {{{"DollButton", "Кукла", pk::IconType::Heart, &kit::style::kCoral},
                                      {"GrowButton", "Больше", pk::IconType::ArrowUp, &kit::style::kGreen},
                                      {"ShrinkButton", "Меньше", pk::IconType::ArrowDown, &kit::style::kBlue}}};
  pk::Handle<DollSceneController> c = controller;
  for (size_t i = 0; i < modes.size(); ++i) {
    SuperButton* b = kit::MakeButton(*screen, modes[i].name, modes[i].label, *modes[i].look, {190, 64},
                                     {120, -60 - 80 * static_cast<float>(i)}, {0, 1}, modes[i].icon);
    const int mode = static_cast<int>(i);
    b->onClick.AddListener([c, mode] {
      if (DollSceneController* d = c.Get()) d->_SetActiveAction_(mode);
    });
    controller->buttons.push_back(b);
  }
  SuperButton* home = kit::MakeButton(*screen, "HomeButton", "В комнату", kit::style::kYellow, {210, 64}, {-125, -60},
                                      {1, 1}, pk::IconType::Home);
  home->onClick.AddListener([c] {
    if (DollSceneController* d = c.Get()) d->_GoToMain_();
  });
  pk::Text* hint = kit::MakeText(*kit::MakeNode(*screen, "Hint", {700, 40}, {0, 92}, {0.5f, 0}), "Text",
                                 "Хватай Пуфкина пальцем и бросай!", 26, Color::White());
  hint->shadowColor = kit::style::kTextShadow;
}

}  // namespace pufkin
