#include "game/scenes/room_look.h"

#include <array>
#include <cmath>
#include <memory>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/static_batch.h"
#include "game/ads/ads_manager.h"
#include "game/room/room_window.h"
#include "game/scenes/room_backgrounds.h"

namespace pufkin {

using pk::Color;
using pk::Mesh;
using pk::Object;
using pk::Quat;
using pk::Vec2;
using pk::Vec3;
namespace L = room_layout;

namespace {

// On a screen taller than the 540 x 960 the room was laid out for, widen the view upwards and
// downwards instead of cropping the sides, so Pufkin, his toys and the side columns keep their
// places across the width (the screens' canvas grows the same way). While the advert banner
// lifts the bottom of the screens, the picture rises with it, so the floor and its toys stay in
// sight over the care buttons.
class RoomCameraFit final : public pk::Component {
 public:
  float fieldOfView = 40;  // at the reference shape or wider

  std::string TypeName() const override { return "RoomCameraFit"; }

 protected:
  void Update(const pk::Time&) override {
    auto* camera = object().GetComponent<pk::Camera>();
    const Vec2 screen = world().screenSize();
    if (!camera || screen.x <= 0 || screen.y <= 0) return;
    constexpr float kReferenceAspect = 540.0f / 960.0f;
    const float aspect = screen.x / screen.y;
    const float half = fieldOfView * 0.5f * pk::kDeg2Rad;
    camera->fieldOfView =
        aspect >= kReferenceAspect ? fieldOfView : 2 * std::atan(std::tan(half) * kReferenceAspect / aspect) * pk::kRad2Deg;
    // The canvas keeps the whole 540 x 960 in view (Expand): its height in its own units.
    const float scale = std::min(screen.x / 540.0f, screen.y / 960.0f);
    const AdsManager* ads = AdsManager::Instance.Get();
    const float lift = ads ? ads->BannerHeight() : 0.0f;
    camera->lensShift.y = 2 * lift * scale / screen.y;
  }
};

// The furniture's rounded corners are a few pixels across from where the camera stands (and
// under twenty when the wardrobe comes close): two steps round each corner look just as round
// as four and draw a third of the triangles.
constexpr int kCornerSegments = 2;
pk::MeshPtr RoundBox(Vec3 size, float radius) { return Mesh::RoundedBox(size, radius, kCornerSegments); }

class Builder {
 public:
  Builder(pk::World& w, Object* root, RoomQuality* q) : world(w), root(root), quality(q) {}

  Object* Node(const char* name, Object* parent, Vec3 at = {}, Vec3 euler = {}, Vec3 scale = Vec3::One()) {
    Object* o = world.CreateObject(name, parent ? parent : root);
    o->localPosition = at;
    o->localRotation = Quat::Euler(euler);
    o->localScale = scale;
    return o;
  }
  // A lit (toon) part; its material follows the graphics switch.
  pk::MaterialPtr Toon(Color c, float outline = 1) {
    auto m = pk::Material::Toon(c);
    m->SetFloat("_OutlineMultiplier", outline);
    m->SetColor("_OutlineColor", Color::Hex(0x4A2E25));
    quality->materials.push_back(m);
    return m;
  }
  Object* Part(const char* name, Object* parent, pk::MeshPtr mesh, pk::MaterialPtr mat, Vec3 at = {},
               Vec3 euler = {}, Vec3 scale = Vec3::One()) {
    Object* o = Node(name, parent, at, euler, scale);
    o->AddComponent<pk::MeshRenderer>(std::move(mesh), std::move(mat));
    return o;
  }
  // A soft glow or shadow: a round sprite of `size` world units.
  Object* Soft(const char* name, Object* parent, Vec3 at, Vec2 size, Color c, int order, Vec3 euler = {}) {
    Object* o = Node(name, parent, at, euler);
    pk::Sprite s;
    s.texture = softCircle;
    auto* r = o->AddComponent<pk::SpriteRenderer>(s);
    r->size = size;
    r->color = c;
    r->sortingOrder = order;
    return o;
  }

  pk::World& world;
  Object* root;
  RoomQuality* quality;
  pk::TexturePtr softCircle = pk::ProceduralTextures::SoftCircle(128);
};

}  // namespace

RoomLook BuildRoomLook(pk::World& world) {
  RoomLook look;
  Object* root = world.CreateObject("Room3D");
  // The room sits below the camera's eye line so Pufkin stands in the middle of the screen, under
  // the gauges; the camera itself rests at y 0, where the wardrobe brings it back.
  root->localPosition = {0, L::kRoomDrop, 0};
  look.root = root;
  look.quality = root->AddComponent<RoomQuality>();
  Builder b(world, root, look.quality);

  // Warm afternoon light from the window side, a lavender ambient so shadows stay soft.
  if (auto* renderer = world.GetService<pk::Renderer>()) {
    renderer->lightDirection = Vec3{-0.5f, 0.75f, -0.6f}.Normalized();
    renderer->lightColor = Color(1.0f, 0.95f, 0.88f);
    renderer->ambientColor = Color(0.50f, 0.46f, 0.56f);
  }

  // --- camera (portrait; the wardrobe moves it and brings it back to y 0)
  Object* cam = world.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->localPosition = L::kCameraPosition;
  cam->localRotation = Quat::Euler(L::kCameraPitch, 0, 0);
  auto* camera = cam->AddComponent<pk::Camera>();
  camera->fieldOfView = L::kCameraFov;
  cam->AddComponent<RoomCameraFit>()->fieldOfView = L::kCameraFov;
  camera->backgroundColor = Color::Hex(0xF6E6D8);
  camera->nearClip = 0.3f;
  camera->farClip = 60;
  look.camera = cam;

  const float floorY = L::kFloorY;
  const float wallZ = L::kBackWallZ;
  const Vec2 wallSize{9.0f, 8.0f};
  const Vec3 wallCenter{0, floorY + wallSize.y * 0.5f, wallZ};
  const float sideDepth = 12;

  // --- floor: warm wooden planks
  auto wood = pk::ProceduralTextures::WoodFloor(256, Color::Hex(0xE2B07A), Color::Hex(0x9C6840), 4, 7);
  auto floorMat = b.Toon(Color::White(), 0);
  floorMat->SetMainTexture(wood);
  b.Part("Floor", root, Mesh::Plane({wallSize.x, 14}, 1, {3.2f, 5}), floorMat, {0, floorY, wallZ - 7});

  // --- walls: a plain painted wall always, the applied background look over it
  auto plain = pk::Material::Unlit(Color::Hex(0xF7E3CF));
  b.Part("PlainWall", root, Mesh::Quad(wallSize), plain, wallCenter);
  for (float side : {-1.0f, 1.0f})
    b.Part(side < 0 ? "PlainLeftWall" : "PlainRightWall", root, Mesh::Quad({sideDepth, wallSize.y}), plain,
           {side * wallSize.x * 0.5f, wallCenter.y, wallZ - sideDepth * 0.5f}, {0, side * 90, 0});
  BuildRoomBackgrounds(*root, wallCenter, wallSize, sideDepth);
  // Dusk on the painted walls (they take no light): a veil just in front of the back wall, behind
  // the window's sky, the picture and the lamp's glow, so those stay bright.
  Object* dusk = b.Node("WallDusk", root, {wallCenter.x, wallCenter.y, wallZ - 0.015f});
  {
    pk::Sprite s;
    s.texture = pk::ProceduralTextures::VerticalGradient(2, 2, Color::White(), Color::White());
    auto* r = dusk->AddComponent<pk::SpriteRenderer>(s);
    r->size = {wallSize.x, wallSize.y};
    r->sortingOrder = -20;
    dusk->SetActive(false);
  }

  // Skirting board along the back wall.
  b.Part("Skirting", root, Mesh::Box({wallSize.x, 0.22f, 0.08f}), b.Toon(Color::Hex(0xFFF6EC), 0.6f),
         {0, floorY + 0.11f, wallZ - 0.05f});

  // --- window, upper left: the sky of the player's own hour, a white frame, pink curtains, a sill
  Object* win = b.Node("Window", root, {-1.3f, 2.15f, wallZ - 0.06f}, {}, Vec3::One() * 0.82f);
  RoomWindow* sky = win->AddComponent<RoomWindow>();
  look.window = sky;
  sky->wallDusk = dusk->GetComponent<pk::SpriteRenderer>();
  {
    auto gradient = [](uint32_t top, uint32_t bottom) {
      return pk::ProceduralTextures::VerticalGradient(8, 128, Color::Hex(top), Color::Hex(bottom));
    };
    sky->skyMaterial = pk::Material::Unlit(Color::White(), gradient(0x8ECFF5, 0xD9F1FF));
    b.Part("Sky", win, Mesh::Quad({1.6f, 1.9f}), sky->skyMaterial, {0, 0, 0.02f});
    sky->cloudMaterial = pk::Material::Unlit(Color::White());
    Object* clouds = b.Node("Clouds", win);
    for (Vec3 c : {Vec3{-0.35f, 0.45f, 0.01f}, Vec3{-0.12f, 0.52f, 0.01f}, Vec3{0.1f, 0.44f, 0.01f},
                   Vec3{0.42f, 0.2f, 0.01f}, Vec3{0.6f, 0.25f, 0.01f}})
      b.Part("Cloud", clouds, Mesh::Disc(0.16f + 0.04f * std::fabs(c.x)), sky->cloudMaterial, c);
    sky->clouds = clouds;
    sky->sunMaterial = pk::Material::Unlit(Color::Hex(0xFFE27A));
    sky->sun = b.Part("Sun", win, Mesh::Disc(0.2f), sky->sunMaterial, {0.35f, -0.25f, 0.015f});
    // The moon, with two soft craters, and a scatter of stars that twinkle.
    // Low in the pane, where the gauges over the room never hide it.
    Object* moon = b.Part("Moon", win, Mesh::Disc(0.17f), pk::Material::Unlit(Color::Hex(0xFFF3C4)), {-0.38f, -0.3f, 0.015f});
    auto crater = pk::Material::Unlit(Color::Hex(0xEADBA6));
    b.Part("Crater", moon, Mesh::Disc(0.045f, 12), crater, {-0.05f, 0.04f, -0.002f});
    b.Part("Crater", moon, Mesh::Disc(0.03f, 12), crater, {0.06f, -0.05f, -0.002f});
    sky->moon = moon;
    // The stars in three clusters of one mesh each (three draws), each cluster twinkling at its
    // own pace through its material's brightness.
    Object* stars = b.Node("Stars", win);
    auto starMesh = Mesh::Disc(0.035f, 4);
    std::array<pk::MeshPtr, 3> clusters;
    for (auto& c : clusters) c = std::make_shared<Mesh>();
    const Vec3 starsAt[] = {{-0.62f, 0.78f, 0.01f}, {-0.3f, 0.62f, 0.01f}, {-0.55f, 0.35f, 0.01f},
                            {-0.15f, 0.85f, 0.01f}, {0.12f, 0.7f, 0.01f},  {0.2f, 0.42f, 0.01f},
                            {0.65f, 0.82f, 0.01f},  {0.62f, 0.25f, 0.01f}, {-0.4f, -0.05f, 0.01f},
                            {0.35f, -0.2f, 0.01f},  {-0.7f, -0.62f, 0.01f}, {0.05f, -0.45f, 0.01f},
                            {0.58f, -0.58f, 0.01f}, {-0.12f, -0.72f, 0.01f}};
    int n = 0;
    for (Vec3 at : starsAt) {
      // Four-pointed: a square turned on its point, some a little bigger.
      const float size = (n % 3 == 1) ? 1.4f : 1.0f;
      clusters[static_cast<size_t>(n % 3)]->Append(
          *starMesh, pk::Mat4::TRS(at, Quat::Euler(0, 0, 45.0f * static_cast<float>(n % 2)), Vec3::One() * size));
      ++n;
    }
    sky->starCount = n;
    sky->starColor = Color::Hex(0xFFF7D6);
    for (auto& c : clusters) {
      auto m = pk::Material::Unlit(sky->starColor);
      sky->starMaterials.push_back(m);
      b.Part("StarCluster", stars, c, m);
    }
    stars->SetActive(false);
    moon->SetActive(false);
    sky->stars = stars;

    // Each time of day: sky, sun or moon, clouds, the light through the window, the lamp, the room.
    WindowLook& morning = sky->looks[static_cast<size_t>(TimeOfDay::Morning)];
    morning.sky = gradient(0x9FD6F7, 0xFFD7BE);
    morning.sun = Color::Hex(0xFFD27A);
    morning.sunAt = {-0.42f, -0.35f, 0.015f};
    morning.clouds = Color::Hex(0xFFF1F1);
    morning.windowGlow = Color(1.0f, 0.9f, 0.78f, 0.32f);
    morning.lampGlow = Color(1.0f, 0.86f, 0.55f, 0.25f);
    morning.lampEmission = Color(0.3f, 0.22f, 0.1f);
    morning.light = Color(1.0f, 0.93f, 0.86f);
    morning.ambient = Color(0.52f, 0.47f, 0.56f);
    WindowLook& day = sky->looks[static_cast<size_t>(TimeOfDay::Day)];
    day.sky = sky->skyMaterial->mainTexture();
    day.sun = Color::Hex(0xFFE27A);
    day.sunAt = {0.35f, -0.25f, 0.015f};
    day.clouds = Color::White();
    day.windowGlow = Color(1.0f, 0.96f, 0.8f, 0.35f);
    day.lampGlow = Color(1.0f, 0.86f, 0.55f, 0.4f);
    day.lampEmission = Color(0.35f, 0.25f, 0.1f);
    day.light = Color(1.0f, 0.95f, 0.88f);
    day.ambient = Color(0.50f, 0.46f, 0.56f);
    WindowLook& evening = sky->looks[static_cast<size_t>(TimeOfDay::Evening)];
    evening.sky = gradient(0x7A68C9, 0xFFA477);
    evening.sun = Color::Hex(0xFF8E5A);
    evening.sunAt = {0.42f, -0.45f, 0.015f};
    evening.clouds = Color::Hex(0xFFC9C2);
    evening.windowGlow = Color(1.0f, 0.7f, 0.5f, 0.3f);
    evening.lampGlow = Color(1.0f, 0.8f, 0.5f, 0.55f);
    evening.lampEmission = Color(0.6f, 0.42f, 0.18f);
    evening.light = Color(1.0f, 0.82f, 0.7f);
    evening.ambient = Color(0.48f, 0.4f, 0.52f);
    evening.wallDusk = Color(0.42f, 0.22f, 0.45f, 0.16f);
    WindowLook& night = sky->looks[static_cast<size_t>(TimeOfDay::Night)];
    night.sky = gradient(0x151C4A, 0x3B3F86);
    night.sun = Color::Hex(0xFFF3C4);
    night.sunAt = day.sunAt;
    night.clouds = Color::Hex(0x6A6FA8);
    night.windowGlow = Color(0.6f, 0.7f, 1.0f, 0.16f);
    night.lampGlow = Color(1.0f, 0.8f, 0.45f, 0.85f);
    night.lampEmission = Color(0.95f, 0.72f, 0.35f);
    night.light = Color(0.7f, 0.68f, 0.9f);
    night.ambient = Color(0.40f, 0.36f, 0.52f);
    night.wallDusk = Color(0.06f, 0.08f, 0.28f, 0.42f);
  }
  {
    auto frame = b.Toon(Color::Hex(0xFFFFFF), 0.8f);
    b.Part("FrameTop", win, RoundBox({1.82f, 0.12f, 0.14f}, 0.04f), frame, {0, 1.0f, -0.02f});
    b.Part("FrameBottom", win, RoundBox({1.82f, 0.12f, 0.14f}, 0.04f), frame, {0, -1.0f, -0.02f});
    b.Part("FrameLeft", win, RoundBox({0.12f, 2.1f, 0.14f}, 0.04f), frame, {-0.86f, 0, -0.02f});
    b.Part("FrameRight", win, RoundBox({0.12f, 2.1f, 0.14f}, 0.04f), frame, {0.86f, 0, -0.02f});
    b.Part("FrameMullion", win, Mesh::Box({0.06f, 1.9f, 0.06f}), frame, {0, 0, -0.01f});
    b.Part("FrameTransom", win, Mesh::Box({1.6f, 0.06f, 0.06f}), frame, {0, 0.2f, -0.01f});
    b.Part("Sill", win, RoundBox({2.1f, 0.1f, 0.36f}, 0.04f), frame, {0, -1.08f, -0.14f});
    // Two picture books lying on the sill, a little untidy, as a child leaves them.
    Object* books = b.Node("Books", win, {0.5f, -1.03f, -0.16f}, {0, 14, 0});
    b.Part("Book", books, Mesh::RoundedBox({0.42f, 0.07f, 0.26f}, 0.015f, 2), b.Toon(Color::Hex(0xB394F2), 0),
           {0, 0.035f, 0});
    b.Part("Book", books, Mesh::RoundedBox({0.36f, 0.06f, 0.24f}, 0.015f, 2), b.Toon(Color::Hex(0xFFD45C), 0),
           {0.03f, 0.1f, 0.01f}, {0, -12, 0});
    auto curtain = b.Toon(Color::Hex(0xF6A6B8), 0.7f);
    auto tie = b.Toon(Color::Hex(0xFFE08A), 0.5f);
    for (float side : {-1.0f, 1.0f}) {
      Object* c = b.Node("Curtain", win, {side * 1.02f, 0.05f, -0.16f});
      for (int i = 0; i < 3; ++i)
        b.Part("Fold", c, Mesh::Capsule(0.1f, 2.2f, 12, 4), curtain, {side * (i * 0.12f - 0.12f), 0, -0.02f * i});
      b.Part("Tie", c, Mesh::Torus(0.2f, 0.04f, 16, 8), tie, {0, -0.4f, -0.05f},
             {90, 0, 0}, {1, 1, 0.6f});
    }
    b.Part("Rod", win, Mesh::Cylinder(0.035f, 2.9f, 12), b.Toon(Color::Hex(0xC58A5A), 0.6f), {0, 1.2f, -0.2f},
           {0, 0, 90});
    // The light falling in (best quality only).
    Object* glow = b.Soft("WindowGlow", win, {0, 0, -0.03f}, {3.2f, 3.2f}, Color(1.0f, 0.96f, 0.8f, 0.35f), 1);
    look.hightObjs.push_back(glow);
    sky->windowGlow = glow->GetComponent<pk::SpriteRenderer>();
  }

  // --- a framed picture, upper right: a little heart
  {
    Object* pic = b.Node("Picture", root, {1.35f, 2.75f, wallZ - 0.06f}, {0, 0, -3}, Vec3::One() * 0.85f);
    b.Part("Frame", pic, RoundBox({1.0f, 0.8f, 0.08f}, 0.05f), b.Toon(Color::Hex(0xD99A5E), 0.8f));
    b.Part("Canvas", pic, Mesh::Quad({0.82f, 0.62f}), pk::Material::Unlit(Color::Hex(0xFFF4E6)), {0, 0, -0.045f});
    auto heart = pk::Material::Unlit(Color::Hex(0xFF6F91));
    b.Part("HeartL", pic, Mesh::Disc(0.11f), heart, {-0.08f, 0.04f, -0.05f});
    b.Part("HeartR", pic, Mesh::Disc(0.11f), heart, {0.08f, 0.04f, -0.05f});
    b.Part("HeartTip", pic, Mesh::Disc(0.13f, 4), heart, {0, -0.06f, -0.05f}, {0, 0, 45}, {1, 1, 1});
  }

  // --- a shelf under the picture with two books and a tiny cactus
  {
    Object* shelf = b.Node("Shelf", root, {1.45f, 1.95f, wallZ - 0.2f});
    b.Part("Board", shelf, RoundBox({1.3f, 0.08f, 0.34f}, 0.03f), b.Toon(Color::Hex(0xC98E5C), 0.7f));
    b.Part("BookA", shelf, RoundBox({0.14f, 0.46f, 0.28f}, 0.02f), b.Toon(Color::Hex(0x7FB3F0), 0.7f),
           {-0.45f, 0.27f, 0});
    b.Part("BookB", shelf, RoundBox({0.12f, 0.4f, 0.26f}, 0.02f), b.Toon(Color::Hex(0xA98BF0), 0.7f),
           {-0.3f, 0.24f, 0}, {0, 0, -10});
    b.Part("Pot", shelf, Mesh::Cylinder(0.12f, 0.18f, 16), b.Toon(Color::Hex(0xF2A36B), 0.7f), {0.35f, 0.13f, 0});
    b.Part("Cactus", shelf, Mesh::Capsule(0.08f, 0.3f, 12, 4), b.Toon(Color::Hex(0x7CC67A), 0.7f),
           {0.35f, 0.35f, 0});
  }

  // --- floor lamp, right: a warm shade and its glow
  {
    Object* lamp = b.Node("FloorLamp", root, {1.5f, floorY, 1.0f});
    auto brass = b.Toon(Color::Hex(0xE3B25F), 0.7f);
    b.Part("Base", lamp, Mesh::Cylinder(0.32f, 0.08f, 24), brass, {0, 0.04f, 0});
    b.Part("Pole", lamp, Mesh::Cylinder(0.035f, 1.9f, 12), brass, {0, 0.99f, 0});
    auto shade = b.Toon(Color::Hex(0xFFE1B0), 0.8f);
    shade->SetColor("_EmissionColor", Color(0.35f, 0.25f, 0.1f));
    b.Part("Shade", lamp, Mesh::Cylinder(0.36f, 0.46f, 24), shade, {0, 2.02f, 0});
    b.Part("ShadeTrim", lamp, Mesh::Torus(0.36f, 0.03f, 24, 8), brass, {0, 1.8f, 0});
    Object* glow = b.Soft("LampGlow", lamp, {0, 1.9f, -0.45f}, {2.2f, 2.2f}, Color(1.0f, 0.86f, 0.55f, 0.4f), 2);
    look.hightObjs.push_back(glow);
    sky->lampShade = shade;
    sky->lampGlow = glow->GetComponent<pk::SpriteRenderer>();
    // After dark the lamp is the room's light: a warm halo round the shade on the wall and a pool
    // on the floor, two sprites, shown in both qualities.
    Object* night = b.Node("LampNightGlow", lamp);
    b.Soft("Halo", night, {0, 2.0f, 0.4f}, {3.4f, 3.0f}, Color(1.0f, 0.78f, 0.42f, 0.45f), 3);
    b.Soft("Pool", night, {-0.3f, 0.02f, -0.2f}, {2.8f, 1.6f}, Color(1.0f, 0.82f, 0.5f, 0.35f), -4, {90, 0, 0});
    night->SetActive(false);
    sky->lampNightGlow = night;
  }

  // --- plant, left on the floor
  {
    Object* plant = b.Node("Plant", root, {-1.75f, floorY, 2.0f});
    b.Part("Pot", plant, Mesh::Cylinder(0.34f, 0.55f, 24), b.Toon(Color::Hex(0x7FC8C0), 0.8f), {0, 0.27f, 0});
    b.Part("Rim", plant, Mesh::Torus(0.34f, 0.05f, 24, 8), b.Toon(Color::Hex(0x6AB3AB), 0.6f), {0, 0.55f, 0});
    auto leaf = b.Toon(Color::Hex(0x6CC074), 0.8f);
    auto leafDark = b.Toon(Color::Hex(0x4FA55E), 0.8f);
    const Vec3 leaves[] = {{0, 0.95f, 0}, {-0.28f, 0.8f, 0.05f}, {0.28f, 0.82f, -0.05f}, {-0.12f, 1.25f, 0},
                           {0.16f, 1.15f, -0.1f}};
    int i = 0;
    for (Vec3 at : leaves)
      b.Part("Leaf", plant, Mesh::Ellipsoid({0.22f, 0.34f, 0.16f}), (i++ % 2) ? leafDark : leaf, at,
             {0, 0, at.x * -80});
  }

  // --- a child's toys on the floor beside Pufkin, in the band the controls leave free: a ball and
  // letter blocks on the left, a ring pyramid and a little car on the right. Plain shared toon
  // materials and low-poly meshes, so they cost a few draws and batch with the room.
  {
    Object* toys = b.Node("Toys", root, {0, floorY, 0});
    look.toys = toys;
    auto red = b.Toon(Color::Hex(0xFF6F7D), 0.7f);
    auto yellow = b.Toon(Color::Hex(0xFFD45C), 0.7f);
    auto blue = b.Toon(Color::Hex(0x6FB6F7), 0.7f);
    auto green = b.Toon(Color::Hex(0x7CCB7A), 0.7f);
    auto violet = b.Toon(Color::Hex(0xB394F2), 0.7f);
    auto cream = b.Toon(Color::Hex(0xFFF4E2), 0.6f);
    auto woodToy = b.Toon(Color::Hex(0xD9A066), 0.6f);
    // The smallest parts go without an outline: at their size it is a smudge, and a draw each.
    auto creamFlat = b.Toon(Color::Hex(0xFFF4E2), 0);
    auto woodFlat = b.Toon(Color::Hex(0xD9A066), 0);
    auto violetFlat = b.Toon(Color::Hex(0xB394F2), 0);

    // A ball with a white band round it.
    Object* ball = b.Node("Ball", toys, {-1.15f, 0.16f, 2.3f}, {0, 0, 18});
    b.Part("Body", ball, Mesh::Sphere(0.16f, 16, 10), red);
    b.Part("Band", ball, Mesh::Torus(0.155f, 0.026f, 20, 6), cream);

    // Letter blocks: two side by side and one on top, each with a pale square on its face.
    Object* blocks = b.Node("Blocks", toys, {-0.75f, 0, 0.6f}, {0, -10, 0});
    auto cube = Mesh::RoundedBox({0.19f, 0.19f, 0.19f}, 0.03f, 2);
    auto face = Mesh::Quad({0.11f, 0.11f});
    const struct { Vec3 at; float turn; pk::MaterialPtr mat; } blockAt[] = {
        {{-0.1f, 0.095f, 0}, 4, blue}, {{0.1f, 0.095f, 0.02f}, -8, yellow}, {{0.0f, 0.285f, 0.01f}, 12, green}};
    for (const auto& k : blockAt) {
      Object* block = b.Part("Block", blocks, cube, k.mat, k.at, {0, k.turn, 0});
      b.Part("Face", block, face, creamFlat, {0, 0, -0.097f});
    }

    // A pyramid of rings on a wooden stand, largest at the bottom, a bead on top.
    Object* pyramid = b.Node("Pyramid", toys, {1.24f, 0, 2.3f});
    b.Part("Stand", pyramid, Mesh::Cylinder(0.2f, 0.06f, 16), woodToy, {0, 0.03f, 0});
    b.Part("Pole", pyramid, Mesh::Cylinder(0.025f, 0.5f, 8), woodFlat, {0, 0.3f, 0});
    const struct { float r; pk::MaterialPtr mat; } rings[] = {{0.16f, red}, {0.13f, yellow}, {0.105f, green}, {0.08f, blue}};
    float y = 0.1f;
    for (const auto& ring : rings) {
      const float tube = ring.r * 0.42f;
      b.Part("Ring", pyramid, Mesh::Torus(ring.r - tube * 0.3f, tube, 16, 8), ring.mat, {0, y + tube, 0}, {}, {1, 1.15f, 1});
      y += tube * 2.1f;
    }
    b.Part("Bead", pyramid, Mesh::Sphere(0.06f, 12, 8), violetFlat, {0, y + 0.05f, 0});

    // A little car, nose towards Pufkin: body, cabin, four wheels.
    Object* car = b.Node("Car", toys, {0.9f, 0, 0.9f}, {0, -28, 0});
    b.Part("Body", car, Mesh::RoundedBox({0.42f, 0.12f, 0.22f}, 0.04f, 2), blue, {0, 0.1f, 0});
    b.Part("Cabin", car, Mesh::RoundedBox({0.22f, 0.11f, 0.19f}, 0.04f, 2), cream, {0.03f, 0.2f, 0});
    auto wheel = Mesh::Cylinder(0.055f, 0.04f, 12);
    auto tyre = b.Toon(Color::Hex(0x5A4A5E), 0);
    for (float wx : {-0.13f, 0.13f})
      for (float wz : {-0.11f, 0.11f}) b.Part("Wheel", car, wheel, tyre, {wx, 0.055f, wz}, {90, 0, 0});

  }

  // --- rug under Pufkin, and his soft shadow (best quality) or a flat one (low)
  {
    pk::Sprite s;
    s.texture = room_textures::Rug();
    Object* rug = b.Node("Rug", root, {0, floorY + 0.005f, 0.1f}, {90, 0, 0});
    auto* r = rug->AddComponent<pk::SpriteRenderer>(s);
    r->size = {4.4f, 2.6f};
    r->sortingOrder = -10;
    // A wide, faint pool of shade on the rug; his own blob shadow adds the dark core under his feet.
    Object* shadow = b.Soft("PufkinShadow", root, {0, floorY + 0.01f, 0.05f}, {1.9f, 1.1f}, Color(0.3f, 0.12f, 0.2f, 0.22f),
                            -6, {90, 0, 0});
    look.hightObjs.push_back(shadow);
    // The same pool for "Быстро": a disc that fades out to its rim (vertex alpha), no texture.
    auto disc = Mesh::Disc(0.8f, 20);
    disc->colors.assign(disc->positions.size(), Color(1, 1, 1, 0));
    disc->colors[0] = Color(1, 1, 1, 0.3f);  // the centre
    auto flatMat = pk::Material::Unlit(Color(0.3f, 0.12f, 0.2f));
    flatMat->transparent = true;
    flatMat->renderQueue = -6;
    Object* flat = b.Part("PufkinFlatShadow", root, disc, flatMat, {0, floorY + 0.008f, 0.05f}, {90, 0, 0}, {1, 0.55f, 1});
    flat->SetActive(false);
    look.lowObjs.push_back(flat);
  }

  // The furniture never moves: one draw per material for each piece instead of one per part.
  // The window's sky changes with the hour (sun, clouds, moon and stars come and go), so only
  // its frame, sill and curtains are merged.
  pk::StaticBatchOptions keepSky;
  if (RoomWindow* sky = look.window)
    keepSky.leave = {sky->sun.Get(), sky->clouds.Get(), sky->moon.Get(), sky->stars.Get()};
  for (const char* piece : {"Window", "Picture", "Shelf", "FloorLamp", "Plant"})
    if (Object* o = root->FindChild(piece)) pk::MergeStaticMeshes(*o, keepSky);

  // --- where Pufkin stands
  look.holder = b.Node("PufkinPlace", root);
  look.pufkinMarker = b.Node("PufkinMarker", root, {0, 0, 0}, {0, 0, 0});
  return look;
}

}  // namespace pufkin
