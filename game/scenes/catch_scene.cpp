// The catch game's scene: a little stage with three lanes, Pufkin singing in the middle, the
// thrower low in front of him, the swipe catcher, two 3D music buttons and the coin counter.
#include "engine/animation/animator.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "game/character/creator.h"
#include "game/character/pufkin_animations.h"
#include "game/minigames/catch_game.h"
#include "game/scenes/play_scene_kit.h"
#include "game/scenes/room_minigames.h"
#include "game/scenes/scenes.h"
#include "game/sound/sound_assets.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

using pk::Color;
using pk::Object;
using pk::Vec3;

namespace {

// The lambda outlives this call, so it copies its arguments. What it copies are pointers: the
// objects built from one template share their mesh, material and sound, but get components of
// their own.
pk::Template Thrown(pk::MeshPtr mesh, pk::MaterialPtr mat, float radius, bool isMoney, pk::MaterialPtr splat,
                    pk::AudioClipPtr sound) {
  return [=](Object& root) {
    root.AddComponent<pk::MeshRenderer>(mesh, mat);
    auto* shape = root.AddComponent<pk::SphereCollider>();
    // The collision shape is a ball whatever the mesh is: the box 0.5 wide gets radius 0.3, so it
    // touches 0.05 beyond its ends.
    shape->radius = radius;
    auto* body = root.AddComponent<pk::RigidBody>();
    body->mass = 1;
    auto* p = root.AddComponent<Projectile>();
    p->isMoney = isMoney;
    p->newPufkinMaterial = splat;
    p->sound = sound;
  };
}

}  // namespace

void BuildCatchScene(pk::World& world) {
  world.EnsureService<pk::Physics3D>();
  play::AddSound(world);
  // Without a renderer the lights are skipped and the rest of the scene is still built.
  if (auto* renderer = world.GetService<pk::Renderer>()) {
    renderer->lightDirection = Vec3{-0.3f, 0.8f, -0.6f}.Normalized();
    renderer->lightColor = Color(1.0f, 0.95f, 0.92f);
    renderer->ambientColor = Color(0.5f, 0.45f, 0.62f);
  }

  Object* cam = world.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->localPosition = {0, 3.4f, -9.5f};
  // Tilted 12 degrees down: over the 9.5 units to Pufkin the view axis drops about 2, from 3.4 to
  // 1.4, so the picture centres on his body and not on his feet.
  cam->localRotation = pk::Quat::Euler(12, 0, 0);
  auto* camera = cam->AddComponent<pk::Camera>();
  camera->fieldOfView = 44;
  camera->backgroundColor = Color::Hex(0x3A2A5C);
  camera->farClip = 60;

  // --- the stage: a curtain, a floor with three lane stripes, two spotlights
  Object* stage = world.CreateObject("Stage");
  play::Look look(world, stage);
  auto curtain = pk::Material::Unlit(Color::White(), pk::ProceduralTextures::Wallpaper(
                                                         256, Color::Hex(0xB2344F), Color::Hex(0x9A2944), Color::Hex(0xC94A60)));
  curtain->SetTextureScale("_MainTex", {6, 3});
  look.Part("Curtain", pk::Mesh::Quad({16, 9}), curtain, {0, 3.5f, 3.5f});
  auto boards = pk::Material::Toon(Color::White());
  boards->SetMainTexture(pk::ProceduralTextures::WoodFloor(256, Color::Hex(0xD9A772), Color::Hex(0x8E5B36), 6, 9));
  boards->SetFloat("_OutlineMultiplier", 0);
  // 14 deep around z -3.5, the floor runs from -10.5, behind the camera, to 3.5, where it meets
  // the curtain. Moving either one alone opens a gap.
  look.Part("Floor", pk::Mesh::Plane({16, 14}, 1, {4, 3.5f}), boards, {0, 0, -3.5f});
  // Lanes -1, 0 and 1 land at x -2, 0 and 2, and stripes 1.7 wide leave gaps of 0.3. The small
  // height of 0.015 keeps them from flickering against the floor at 0.
  for (int lane = -1; lane <= 1; ++lane)
    look.Soft(lane == 0 ? "LaneMiddle" : lane < 0 ? "LaneLeft" : "LaneRight", {2.0f * lane, 0.015f, -0.2f},
              {1.7f, 5.5f}, Color(1, 0.95f, 0.8f, 0.25f), 1, {90, 0, 0});
  look.Soft("Spot", {0, 0.02f, 0}, {3.2f, 1.6f}, Color(1, 1, 0.85f, 0.45f), 2, {90, 0, 0});

  // --- what removes the misses: a wall behind him and the floor in front
  auto wall = [&](const char* name, Vec3 at, Vec3 size) {
    Object* o = world.CreateObject(name);
    o->SetTag("wall");
    o->localPosition = at;
    auto* c = o->AddComponent<pk::BoxCollider>();
    c->size = size;
    // A trigger reports the touch without pushing back, so a miss does not bounce into the lanes
    // again.
    c->isTrigger = true;
  };
  // Spans z 1.7 to 2.7, behind Pufkin but in front of the curtain at 3.5, so a miss meets it
  // before the cloth.
  wall("BackWall", {0, 2, 2.2f}, {20, 12, 1});
  // Its top is at -1.2 + 0.5 = -0.7, below the boards at 0. A coin of radius 0.34 touches it with
  // its centre at -0.36, when it has already sunk out of sight.
  wall("FloorWall", {0, -1.2f, -2}, {20, 1, 14});

  // --- Pufkin, made by the controller when it is created
  Object* holder = world.CreateObject("Bear");
  Object* marker = world.CreateObject("PufkinTransform", holder);
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->pufkinTransform = marker;
  creator->transform3D = holder;
  creator->animatorController = CatchAnimatorController();

  Object* spawner = world.CreateObject("Spawner");
  // Between the camera at z -9.5 and Pufkin at 0, and within the floor trigger's z range of -9 to
  // 5, so a throw that falls short still lands in it.
  spawner->localPosition = {0, 0.6f, -5.5f};

  Object* swipes = world.CreateObject("SwipeManager");
  auto* swipe = swipes->AddComponent<SwipeManager>();

  // --- the music buttons on the stage's sides
  Object* buttons = world.CreateObject("MusicButtons");
  auto arrowMat = play::Look::Toon(Color::Hex(0xFFD66B));
  for (int dir : {-1, 1}) {
    Object* b = look.Part(dir > 0 ? "NextSong" : "PrevSong", pk::Mesh::RoundedBox({0.8f, 0.8f, 0.3f}, 0.12f), arrowMat,
                          {dir * 1.7f, 3.9f, 0.5f}, {0, 0, 0}, buttons);
    b->AddComponent<pk::BoxCollider>()->size = {0.8f, 0.8f, 0.3f};
    auto* pb = b->AddComponent<PlayerButton>();
    pb->dir = dir;
    // Two bars tilted 35 degrees in opposite ways form the arrowhead. Each half bar rises 0.15 *
    // sin 35, about 0.08, which equals its offset from the middle, so the tips meet. The position
    // assigned at the end replaces the one passed in. At z -0.18 the bars sit just in front of the
    // button's face at -0.15.
    look.Part("Arrow", pk::Mesh::RoundedBox({0.3f, 0.12f, 0.05f}, 0.03f), play::Look::Toon(Color::Hex(0x4A3F6B), 0),
              {0, 0, -0.18f}, {0, 0, dir > 0 ? -35.0f : 35.0f}, b)->localPosition = {0, 0.08f, -0.18f};
    look.Part("Arrow2", pk::Mesh::RoundedBox({0.3f, 0.12f, 0.05f}, 0.03f), play::Look::Toon(Color::Hex(0x4A3F6B), 0),
              {0, -0.08f, -0.18f}, {0, 0, dir > 0 ? 35.0f : -35.0f}, b);
  }

  // --- the screen: coins, home
  Object* canvas = kit::BuildCanvas(world);
  Object* screen = kit::MakeFill(*canvas, "CatchScreen");
  auto* game = screen->AddComponent<Game1Controller>();
  game->swipeManager = swipe;
  game->spawnerObject = spawner;
  game->whipSound = LoadSound(world, "sounds/whip");
  pk::AudioClipPtr bonk = LoadSound(world, "sounds/bonk");
  auto splat = play::Look::Toon(Color::Hex(0xD95B7A));
  auto gold = play::Look::Toon(Color::Hex(0xFFC93C));
  gold->SetColor("_RimColor", Color(1, 1, 0.8f, 0.8f));
  // The coin is entered twice, so a pick by index meets it in two of four places. Coins carry no
  // splat material and no sound; the two things to dodge share both.
  game->prefabs = {
      Thrown(pk::Mesh::Ellipsoid({0.34f, 0.34f, 0.1f}), gold, 0.34f, true, nullptr, nullptr),
      Thrown(pk::Mesh::Ellipsoid({0.34f, 0.34f, 0.1f}), gold, 0.34f, true, nullptr, nullptr),
      Thrown(pk::Mesh::Sphere(0.3f), play::Look::Toon(Color::Hex(0xE8433F)), 0.3f, false, splat, bonk),
      Thrown(pk::Mesh::RoundedBox({0.5f, 0.35f, 0.35f}, 0.08f), play::Look::Toon(Color::Hex(0x8E7CC3)), 0.3f, false,
             splat, bonk),
  };
  // The callbacks hold a handle, not the raw pointer, so a swipe or tap after the controller is
  // gone does nothing.
  pk::Handle<Game1Controller> g = game;
  swipe->OnSwipeLeft.push_back([g] {
    if (Game1Controller* c = g.Get()) c->Move(-1);
  });
  swipe->OnSwipeRight.push_back([g] {
    if (Game1Controller* c = g.Get()) c->Move(1);
  });

  // Anchored to the top right corner: with its centre 115 in and a half width of 95, the pill
  // keeps 20 from the edge. A wider pill needs a larger offset.
  pk::Object* pill = kit::MakePanel(*screen, "CoinsPill", {190, 64}, {-115, -60}, {1, 1});
  kit::MakeIcon(*pill, "Icon", pk::IconType::Coin, {44, 44}, {-55, 0});
  pk::Text* coins = kit::MakeText(*kit::MakeNode(*pill, "Count", {110, 50}, {25, 0}), "Text", "0", 34);
  coins->fontStyle = pk::FontStyle::Bold;
  game->coinsText = coins;
  SuperButton* home = kit::MakeIconButton(*screen, "HomeButton", pk::IconType::Home, kit::style::kYellow, 64, {60, -60},
                                          {0, 1});
  home->onClick.AddListener([g] {
    if (Game1Controller* c = g.Get()) c->_GoToMenu_();
  });
  // Anchored to the middle of the bottom edge, so it stays centred at any screen width.
  pk::Text* hint = kit::MakeText(*kit::MakeNode(*screen, "Hint", {520, 80}, {0, 130}, {0.5f, 0}), "Text",
                                 "Проведи влево или вправо: лови монетки, уворачивайся от остального!", 24,
                                 Color::White());
  hint->shadowColor = kit::style::kTextShadow;
  // The shared game-over screen, on a canvas of its own laid out like the room's screens.
  BuildWindowGameOver(*kit::BuildCanvas(world, "GameOverCanvas", 10));
}

}  // namespace pufkin
