#include "game/scenes/room_look.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/static_batch.h"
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

  // Skirting board along the back wall.
  b.Part("Skirting", root, Mesh::Box({wallSize.x, 0.22f, 0.08f}), b.Toon(Color::Hex(0xFFF6EC), 0.6f),
         {0, floorY + 0.11f, wallZ - 0.05f});

  // --- window, upper left: a sunny sky with clouds, a white frame, pink curtains, a sill
  {
    Object* win = b.Node("Window", root, {-1.3f, 2.15f, wallZ - 0.06f}, {}, Vec3::One() * 0.82f);
    auto sky = pk::ProceduralTextures::VerticalGradient(8, 128, Color::Hex(0x8ECFF5), Color::Hex(0xD9F1FF));
    b.Part("Sky", win, Mesh::Quad({1.6f, 1.9f}), pk::Material::Unlit(Color::White(), sky), {0, 0, 0.02f});
    auto cloud = pk::Material::Unlit(Color::Hex(0xFFFFFF));
    for (Vec3 c : {Vec3{-0.35f, 0.45f, 0.01f}, Vec3{-0.12f, 0.52f, 0.01f}, Vec3{0.1f, 0.44f, 0.01f},
                   Vec3{0.42f, -0.1f, 0.01f}, Vec3{0.6f, -0.05f, 0.01f}})
      b.Part("Cloud", win, Mesh::Disc(0.16f + 0.04f * std::fabs(c.x)), cloud, c);
    auto sun = pk::Material::Unlit(Color::Hex(0xFFE27A));
    b.Part("Sun", win, Mesh::Disc(0.2f), sun, {0.45f, 0.55f, 0.015f});
    auto frame = b.Toon(Color::Hex(0xFFFFFF), 0.8f);
    b.Part("FrameTop", win, RoundBox({1.82f, 0.12f, 0.14f}, 0.04f), frame, {0, 1.0f, -0.02f});
    b.Part("FrameBottom", win, RoundBox({1.82f, 0.12f, 0.14f}, 0.04f), frame, {0, -1.0f, -0.02f});
    b.Part("FrameLeft", win, RoundBox({0.12f, 2.1f, 0.14f}, 0.04f), frame, {-0.86f, 0, -0.02f});
    b.Part("FrameRight", win, RoundBox({0.12f, 2.1f, 0.14f}, 0.04f), frame, {0.86f, 0, -0.02f});
    b.Part("FrameMullion", win, Mesh::Box({0.06f, 1.9f, 0.06f}), frame, {0, 0, -0.01f});
    b.Part("FrameTransom", win, Mesh::Box({1.6f, 0.06f, 0.06f}), frame, {0, 0.2f, -0.01f});
    b.Part("Sill", win, RoundBox({2.1f, 0.1f, 0.36f}, 0.04f), frame, {0, -1.08f, -0.14f});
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
    // Sunlight falling in (best quality only).
    Object* glow = b.Soft("WindowGlow", win, {0, 0, -0.03f}, {3.2f, 3.2f}, Color(1.0f, 0.96f, 0.8f, 0.35f), 1);
    look.hightObjs.push_back(glow);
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

  // --- rug under Pufkin, and his soft shadow (best quality) or a flat one (low)
  {
    pk::Sprite s;
    s.texture = room_textures::Rug();
    Object* rug = b.Node("Rug", root, {0, floorY + 0.005f, 0.1f}, {90, 0, 0});
    auto* r = rug->AddComponent<pk::SpriteRenderer>(s);
    r->size = {4.4f, 2.6f};
    r->sortingOrder = -10;
    Object* shadow = b.Soft("PufkinShadow", root, {0, floorY + 0.01f, 0.05f}, {1.9f, 1.1f}, Color(0.3f, 0.12f, 0.2f, 0.38f),
                            -5, {90, 0, 0});
    look.hightObjs.push_back(shadow);
    Object* flat = b.Part("PufkinFlatShadow", root, Mesh::Disc(0.8f, 20), pk::Material::Unlit(Color::Hex(0xD98A9C)),
                          {0, floorY + 0.012f, 0.05f}, {90, 0, 0}, {1, 0.55f, 1});
    flat->SetActive(false);
    look.lowObjs.push_back(flat);
  }

  // The furniture never moves: one draw per material for each piece instead of one per part.
  for (const char* piece : {"Window", "Picture", "Shelf", "FloorLamp", "Plant"})
    if (Object* o = root->FindChild(piece)) pk::MergeStaticMeshes(*o);

  // --- where Pufkin stands
  look.holder = b.Node("PufkinPlace", root);
  look.pufkinMarker = b.Node("PufkinMarker", root, {0, 0, 0}, {0, 0, 0});
  return look;
}

}  // namespace pufkin
