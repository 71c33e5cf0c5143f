// The runner's scene, in landscape: a scrolling meadow behind, a path, Pufkin at the left, the
// flying obstacles and coins as templates, and a coin counter.
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "game/character/creator.h"
#include "game/character/pufkin_animations.h"
#include "game/minigames/runner_game.h"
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

// Heights in the scene are mostly written as an offset from this value, so the path, the ground,
// Pufkin and the flying things move together when it changes.
constexpr float kGroundY = -4.2f;  // his feet; the jump works below -3.85
// The depth shared by Pufkin, the ground and the flying things. Their shapes can only meet if they
// stay in the same lane.
constexpr float kLaneZ = 7;

// A flying thing: its look, a trigger shape and its rule.
pk::Template Flyer(pk::MeshPtr mesh, pk::MaterialPtr mat, float radius, bool isMoney, float minY, float maxY,
                   pk::AudioClipPtr clip, Vec3 euler = {}) {
  // The arguments are captured by value because the template runs later, once for each thing
  // spawned. All copies made from one template share its mesh and material.
  return [=](Object& root) {
    root.localPosition = {Game2_Object::kStart.x, minY, kLaneZ};
    // The look is a child, so its fixed tilt stays apart from whatever moves and turns the root.
    Object* look = root.world().CreateObject("Look", &root);
    look->localRotation = pk::Quat::Euler(euler);
    look->AddComponent<pk::MeshRenderer>(mesh, mat);
    auto* shape = root.AddComponent<pk::SphereCollider>();
    shape->radius = radius;
    // A trigger reports the touch without pushing, so Pufkin is not knocked aside by a crate or a
    // coin.
    shape->isTrigger = true;
    auto* o = root.AddComponent<Game2_Object>();
    o->isMoney = isMoney;
    // The two heights bound where the thing flies. For the high box the lower one is -4.2 + 2.1 =
    // -2.1; with a radius of 0.45 its shape reaches down to 1.65 above the ground, and that is the
    // room left for a slide.
    o->minPositionY = minY;
    o->maxPosotionY = maxY;
    // Coins are slower than obstacles, 7 to 9 against 8 to 11. Their spin range of 2 to 4 has one
    // direction, while that of obstacles, -4 to 4, allows both.
    o->minSpeed = isMoney ? 7 : 8;
    o->maxSpeed = isMoney ? 9 : 11;
    o->minRotationSpeed = isMoney ? 2 : -4;
    o->maxRotationSpeed = isMoney ? 4 : 4;
    o->clip = clip;
  };
}

// Like Flyer, but the mesh sits on the root itself, and there is a single speed instead of a
// range.
pk::Template Decor(pk::MeshPtr mesh, pk::MaterialPtr mat, Vec3 at, float speed) {
  return [=](Object& root) {
    root.localPosition = at;
    root.AddComponent<pk::MeshRenderer>(mesh, mat);
    // Flowers and stones behind the lane: no shape, they only pass and leave.
    root.AddComponent<RunnerDecor>()->speed = speed;
  };
}

}  // namespace

// Builds the scene from back to front and wires it up at the end: services, light and camera, the
// background layers, the ground and the destroyer, then Pufkin's creator, and finally the
// controller, which is given the things made before it.
void BuildRunnerScene(pk::World& world) {
  world.EnsureService<pk::Physics3D>();
  play::AddSound(world);
  // A world may run without a renderer; then the light settings are skipped and the rest is still
  // built.
  if (auto* renderer = world.GetService<pk::Renderer>()) {
    renderer->lightDirection = Vec3{-0.3f, 0.85f, -0.5f}.Normalized();
    renderer->lightColor = Color(1.0f, 0.97f, 0.9f);
    renderer->ambientColor = Color(0.55f, 0.55f, 0.62f);
  }

  Object* cam = world.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->localPosition = {1.8f, -1.4f, -6.0f};
  cam->localRotation = pk::Quat::Euler(5, 0, 0);
  auto* camera = cam->AddComponent<pk::Camera>();
  camera->fieldOfView = 42;
  camera->backgroundColor = Color::Hex(0x9ED8F7);
  // The farthest layer, the sky at z = 30, is 36 in front of the camera, well within this
  // distance.
  camera->farClip = 80;

  // --- the scrolling background: sky, far hills, near meadow, the path
  Object* bg = world.CreateObject("Background");
  play::Look look(world, bg);
  // Each layer gets a material of its own, since the scroll speed and the tiling are stored in it.
  // The renderer is returned because the controller keeps one for each layer.
  auto layer = [&](const char* name, pk::TexturePtr tex, Vec3 at, pk::Vec2 size, pk::Vec2 tiles, float scroll) {
    auto m = pk::Material::Unlit(Color::White(), tex);
    m->SetTextureScale("_MainTex", tiles);
    m->SetFloat("_ScrollSpeedX", scroll);
    m->SetFloat("_ScrollSpeedY", 0);
    return look.Part(name, pk::Mesh::Quad(size), m, at)->GetComponent<pk::MeshRenderer>();
  };
  // The scroll speeds rise towards the viewer, 0.005 for the sky, then 0.03, 0.12 and 0.35 for the
  // path, which gives the flat layers their depth.
  auto* pic1 = layer("Sky", pk::ProceduralTextures::VerticalGradient(8, 128, Color::Hex(0x7EC8F2), Color::Hex(0xDDF3FF)),
                     {2, 2, 30}, {70, 26}, {1, 1}, 0.005f);
  auto* pic2 = layer("Hills", pk::ProceduralTextures::Noise(128, Color::Hex(0x9ED98A), Color::Hex(0x7CC56E), 6, 4),
                     {2, -3.2f, 24}, {60, 6}, {6, 1}, 0.03f);
  auto* pic3 = layer("Meadow", pk::ProceduralTextures::Checker(64, Color::Hex(0x8BD06B), Color::Hex(0x7BC45E), 4),
                     {2, -5.2f, 15}, {50, 4}, {12, 1}, 0.12f);
  auto* pic4 = layer("Path", pk::ProceduralTextures::WoodFloor(128, Color::Hex(0xF0CF9A), Color::Hex(0xD9AE72), 2, 5),
                     {2, kGroundY - 0.05f, kLaneZ}, {50, 3}, {10, 1}, 0.35f);
  // The quad is made upright like the others and has to be laid flat to serve as a path. It lies
  // 0.05 under the ground level, so the feet are not sunk into it.
  pic4->object().localRotation = pk::Quat::Euler(90, 0, 0);
  look.Soft("Sun", {-6, 3.5f, 29}, {5, 5}, Color::Hex(0xFFF4B0), 0);

  // --- the ground he stands on, and the destroyer beyond the left edge
  Object* ground = world.CreateObject("Ground");
  // (It stops short of the destroyer, which removes whatever it touches.)
  ground->localPosition = {8, kGroundY - 1, kLaneZ};
  // The box is 2 high and centred 1 below kGroundY, so its top is exactly at his feet. It runs
  // from x = -9 to 25, and the destroyer from -12 to -10, which keeps them 1 apart.
  ground->AddComponent<pk::BoxCollider>()->size = {34, 2, 6};
  Object* destroyer = world.CreateObject("Destroyer");
  destroyer->SetTag("destroyer");
  destroyer->localPosition = {-11, 0, kLaneZ};
  auto* zone = destroyer->AddComponent<pk::BoxCollider>();
  // Tall and deep enough to catch the flying things at any height they use. As a trigger it notes
  // them without stopping them.
  zone->size = {2, 30, 30};
  zone->isTrigger = true;
  destroyer->AddComponent<Game2Destroyer>();

  // --- Pufkin at the left
  Object* holder = world.CreateObject("Bear");
  Object* marker = world.CreateObject("PufkinTransform", holder);
  // The marker sets where Pufkin stands: at ground level, in the lane, and at x = -4.5, well
  // inside the ground's left end at -9.
  marker->localPosition = {-4.5f, kGroundY, kLaneZ};
  marker->localRotation = pk::Quat::Euler(0, -70, 0);  // facing what comes, a little towards us
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->pufkinTransform = marker;
  creator->transform3D = holder;
  // The runner's own set of animations, set here before the scene starts.
  creator->animatorController = RunnerAnimatorController();

  // --- the controller, its templates and the coin counter
  Object* canvas = kit::BuildCanvas(world);
  // A wide reference size for landscape; the offsets of the counter, the home button and the hint
  // are meant for it.
  canvas->GetComponent<pk::Canvas>()->referenceResolution = {960, 540};
  Object* screen = kit::MakeFill(*canvas, "RunnerScreen");
  auto* game = screen->AddComponent<Game2Controller>();
  game->creator = creator;
  game->pic1 = pic1;
  game->pic2 = pic2;
  game->pic3 = pic3;
  game->pic4 = pic4;
  game->jump = LoadSound(world, "sounds/jump");
  pk::AudioClipPtr bonk = LoadSound(world, "sounds/bonk");
  // Materials are made once and shared: the crate colour serves both the low and the high box, and
  // the gold serves both coins.
  auto crate = play::Look::Toon(Color::Hex(0xC98B4E));
  auto spiky = play::Look::Toon(Color::Hex(0xF2677A));
  auto gold = play::Look::Toon(Color::Hex(0xFFC93C));
  gold->SetColor("_RimColor", Color(1, 1, 0.8f, 0.8f));
  // Low things to jump over, high ones to slide under, coins low and high.
  game->spawnObjects = {
      Flyer(pk::Mesh::RoundedBox({0.9f, 0.9f, 0.9f}, 0.12f), crate, 0.5f, false, kGroundY + 0.5f, kGroundY + 0.6f, bonk),
      Flyer(pk::Mesh::Sphere(0.45f), spiky, 0.45f, false, kGroundY + 0.5f, kGroundY + 0.6f, bonk),
      Flyer(pk::Mesh::RoundedBox({1.3f, 0.5f, 0.8f}, 0.1f), crate, 0.45f, false, kGroundY + 2.1f, kGroundY + 2.3f, bonk),
      Flyer(pk::Mesh::Ellipsoid({0.38f, 0.38f, 0.1f}), gold, 0.45f, true, kGroundY + 0.7f, kGroundY + 0.9f, nullptr),
      Flyer(pk::Mesh::Ellipsoid({0.38f, 0.38f, 0.1f}), gold, 0.45f, true, kGroundY + 2.6f, kGroundY + 3.2f, nullptr),
  };
  auto flower = play::Look::Toon(Color::Hex(0xFF9FC7), 0.6f);
  auto stone = play::Look::Toon(Color::Hex(0xB8B2C8), 0.6f);
  // They start right of the view at x = 15 and stand at depths 10 and 9.5, behind the lane but in
  // front of the meadow at 15. Their 4.5 is below the slowest flyer's 7, so they look farther
  // away.
  game->decorObjects = {
      Decor(pk::Mesh::Sphere(0.25f), flower, {15, kGroundY + 0.2f, 10}, 4.5f),
      Decor(pk::Mesh::Ellipsoid({0.5f, 0.3f, 0.4f}), stone, {15, kGroundY + 0.1f, 9.5f}, 4.5f),
  };

  pk::Object* pill = kit::MakePanel(*screen, "CoinsPill", {190, 64}, {-120, -50}, {1, 1});
  kit::MakeIcon(*pill, "Icon", pk::IconType::Coin, {44, 44}, {-55, 0});
  pk::Text* coins = kit::MakeText(*kit::MakeNode(*pill, "Count", {110, 50}, {25, 0}), "Text", "0", 34);
  coins->fontStyle = pk::FontStyle::Bold;
  // The controller holds the counter's text, which reads "0" until it is changed.
  game->coinsText = coins;
  SuperButton* home = kit::MakeIconButton(*screen, "HomeButton", pk::IconType::Home, kit::style::kYellow, 64, {60, -50},
                                          {0, 1});
  // The button keeps a handle and not a pointer, so a tap after the controller is gone does
  // nothing.
  pk::Handle<Game2Controller> g = game;
  home->onClick.AddListener([g] {
    if (Game2Controller* c = g.Get()) c->_BackToMenu_();
  });
  pk::Text* hint = kit::MakeText(*kit::MakeNode(*screen, "Hint", {900, 40}, {0, 92}, {0.5f, 0}), "Text",
                                 "Справа — прыжок, держи слева — подкат", 24, Color::White());
  // The white hint lies over the bright path and meadow, and the shadow keeps it readable there.
  hint->shadowColor = kit::style::kTextShadow;
  // The shared game-over screen, on a canvas of its own laid out like the room's screens.
  BuildWindowGameOver(*kit::BuildCanvas(world, "GameOverCanvas", 10));
}

}  // namespace pufkin
