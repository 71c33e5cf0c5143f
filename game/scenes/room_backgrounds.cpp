#include "game/scenes/room_backgrounds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "game/state/save_manager.h"

namespace pufkin {

namespace {

using pk::Color;

constexpr int kSize = 256;

// A small deterministic hash, so each build paints the same wall.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
float Hash01(uint32_t x, uint32_t y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) & 0xFFFF) / 65535.0f; }

// Smooth tileable value noise with `cells` cells across the texture.
float Noise(float u, float v, int cells, uint32_t seed) {
  float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int cx, int cy) {
    cx = ((cx % cells) + cells) % cells;
    cy = ((cy % cells) + cells) % cells;
    return Hash01(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed);
  };
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

struct Canvas {
  std::vector<uint8_t> px = std::vector<uint8_t>(static_cast<size_t>(kSize) * kSize * 4, 255);
  void Set(int x, int y, Color c) {
    uint8_t* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
    p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
    p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
    p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
    p[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f);
  }
  Color Get(int x, int y) const {
    const uint8_t* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  pk::TexturePtr Make(pk::TextureWrap wrap = pk::TextureWrap::Repeat) {
    return pk::Texture::FromPixels(kSize, kSize, std::move(px), wrap, true);
  }
};

Color Scale(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

namespace room_textures {

pk::TexturePtr BrickWall(uint32_t seed) {
  // Four courses of two bricks, every other course shifted by half a brick; warm terracotta with
  // slightly different bricks, soft bevelled edges and light mortar.
  constexpr int kRows = 4, kPerRow = 2;
  constexpr float kMortar = 0.035f;
  const Color mortar = Color::Hex(0xEADBC8);
  const Color bricks[] = {Color::Hex(0xC8664A), Color::Hex(0xB9573F), Color::Hex(0xD2775A), Color::Hex(0xBE6148),
                          Color::Hex(0xCF6D4E)};
  Canvas c;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
      float rowF = v * kRows;
      int row = static_cast<int>(rowF);
      float inRowV = rowF - row;
      float shift = (row % 2) ? 0.5f : 0.0f;
      float colF = u * kPerRow + shift;
      int col = static_cast<int>(std::floor(colF));
      float inColU = colF - col;
      col = ((col % kPerRow) + kPerRow) % kPerRow;
      // Distance to the brick's edge in texture units (the brick is 1/kPerRow wide, 1/kRows high).
      float du = std::min(inColU, 1 - inColU) / kPerRow;
      float dv = std::min(inRowV, 1 - inRowV) / kRows;
      float edge = std::min(du, dv);
      float grain = Noise(u, v, 32, seed) * 0.6f + Noise(u, v, 64, seed + 1) * 0.4f;
      if (edge < kMortar * 0.5f) {
        c.Set(x, y, Scale(mortar, 0.92f + grain * 0.1f));
        continue;
      }
      Color base = bricks[Hash(static_cast<uint32_t>(col), static_cast<uint32_t>(row), seed) % 5];
      float bevel = std::clamp((edge - kMortar * 0.5f) / 0.02f, 0.0f, 1.0f);
      // Light from above: the upper lip of each brick is a touch brighter.
      float lip = (1 - inRowV) < 0.12f ? 1.05f : 1.0f;
      float k = (0.84f + 0.16f * bevel) * (0.9f + grain * 0.18f) * lip;
      c.Set(x, y, Scale(base, k));
    }
  }
  return c.Make();
}

pk::TexturePtr SpaceWall(uint32_t seed) {
  // Deep violet night with soft nebula clouds and stars of a few sizes.
  Canvas c;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
      float n = Noise(u, v, 4, seed) * 0.6f + Noise(u, v, 8, seed + 1) * 0.4f;
      Color deep = Color::Hex(0x1B1540), nebula = Color::Hex(0x5B3A8C), pink = Color::Hex(0xB0508C);
      Color col = pk::Lerp(deep, nebula, std::clamp((n - 0.35f) * 2.0f, 0.0f, 1.0f));
      float p = Noise(u + 0.37f, v, 4, seed + 7);
      col = pk::Lerp(col, pink, std::clamp((p - 0.7f) * 2.0f, 0.0f, 0.5f));
      c.Set(x, y, col);
    }
  // Stars: a few bright ones with a glow, many small ones.
  for (int i = 0; i < 90; ++i) {
    int sx = static_cast<int>(Hash(static_cast<uint32_t>(i), 1, seed) % kSize);
    int sy = static_cast<int>(Hash(static_cast<uint32_t>(i), 2, seed) % kSize);
    float r = (i % 9 == 0) ? 3.5f : (i % 3 == 0 ? 1.8f : 1.0f);
    Color tint = (i % 4 == 0) ? Color::Hex(0xFFE6A8) : Color::Hex(0xF2F0FF);
    int rr = static_cast<int>(std::ceil(r * 2.5f));
    for (int dy = -rr; dy <= rr; ++dy)
      for (int dx = -rr; dx <= rr; ++dx) {
        int x = (sx + dx + kSize) % kSize, y = (sy + dy + kSize) % kSize;
        float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        float core = std::clamp(1.0f - d / r, 0.0f, 1.0f);
        float glow = std::clamp(1.0f - d / (r * 2.5f), 0.0f, 1.0f) * 0.35f;
        float a = std::max(core, glow * glow);
        if (a <= 0) continue;
        c.Set(x, y, pk::Lerp(c.Get(x, y), tint, a));
      }
  }
  return c.Make();
}

pk::TexturePtr ForestWall(uint32_t seed) {
  // A painted meadow: sky at the top, soft rows of round trees, grass at the bottom. Tiles
  // sideways only (the wall shows it once from top to bottom).
  Canvas c;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      float u = (x + 0.5f) / kSize, t = (y + 0.5f) / kSize;  // t: 0 top, 1 bottom
      Color col = pk::Lerp(Color::Hex(0x9ED8F5), Color::Hex(0xDDF3FB), t * 1.4f);
      // Two rows of tree crowns as wavy bands, the far one paler.
      float far = 0.52f + 0.05f * std::sin(u * 6.2832f * 3 + 1) + 0.03f * std::sin(u * 6.2832f * 7);
      float near = 0.64f + 0.06f * std::sin(u * 6.2832f * 2 + 2) + 0.03f * std::sin(u * 6.2832f * 9 + 1);
      // Soft edges: the wall shows this texture magnified, so hard steps would show as stairs.
      auto over = [&](float edge) { return std::clamp((t - edge) * kSize / 2.0f, 0.0f, 1.0f); };
      col = pk::Lerp(col, pk::Lerp(Color::Hex(0x9AD29A), Color::Hex(0x86C488), Noise(u, t, 16, seed)), over(far));
      col = pk::Lerp(col, pk::Lerp(Color::Hex(0x5DAE68), Color::Hex(0x4B9A58), Noise(u, t, 16, seed + 1)), over(near));
      col = pk::Lerp(col, pk::Lerp(Color::Hex(0x9BD873), Color::Hex(0x84C65F), Noise(u, t, 24, seed + 2)), over(0.8f));
      c.Set(x, y, col);
    }
  return c.Make();
}

pk::TexturePtr Rug() {
  // Concentric rings in soft pink and cream with a scalloped rim; transparent outside.
  Canvas c;
  const Color rings[] = {Color::Hex(0xF4A7B9), Color::Hex(0xFFF1E0), Color::Hex(0xE88AA3), Color::Hex(0xFFF1E0),
                         Color::Hex(0xF7BFCB)};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
      float r = std::sqrt(dx * dx + dy * dy);
      float angle = std::atan2(dy, dx);
      float rim = 0.94f + 0.035f * std::cos(angle * 24);
      if (r > rim) {
        c.Set(x, y, Color(1, 1, 1, 0));
        continue;
      }
      float alpha = std::clamp((rim - r) * 80, 0.0f, 1.0f);
      int band = std::clamp(static_cast<int>(r / rim * 5), 0, 4);
      Color col = rings[4 - band];
      // A dotted ring between the bands.
      float ringPos = r / rim * 5 - band;
      if (band == 2 && std::fabs(ringPos - 0.5f) < 0.18f && std::cos(angle * 30) > 0.3f) col = Color::Hex(0xFFFFFF);
      float weave = 0.95f + 0.05f * std::sin((x + y) * 0.9f) * std::sin((x - y) * 0.9f);
      col = Scale(col, weave);
      col.a = alpha;
      c.Set(x, y, col);
    }
  return c.Make(pk::TextureWrap::Clamp);
}

}  // namespace room_textures

// --- the looks

namespace {

struct Look {
  const char* name;
  pk::MaterialPtr material;
  pk::Vec2 tiles;  // texture repeats across the back wall
};

}  // namespace

pk::Object* BuildRoomBackgrounds(pk::Object& parent, pk::Vec3 wallCenter, pk::Vec2 wallSize, float sideDepth) {
  pk::World& world = parent.world();
  pk::Object* root = world.CreateObject("Backgrounds", &parent);
  root->AddComponent<RoomBackgrounds>();

  // Only the applied look is on screen at start: each picture is painted when it is first drawn.
  auto unlit = [](std::function<pk::TexturePtr()> paint) {
    auto texture = pk::Texture::Deferred(
        kSize, kSize, [paint = std::move(paint)] { return paint()->pixels(); }, pk::TextureWrap::Repeat, true);
    return pk::Material::Unlit(Color::White(), std::move(texture));
  };
  const Look looks[] = {
      {kBrickWall, unlit([] { return room_textures::BrickWall(); }), {wallSize.x / 1.6f, wallSize.y / 1.6f}},
      {kSpaceWall, unlit([] { return room_textures::SpaceWall(); }), {wallSize.x / 3.0f, wallSize.y / 3.0f}},
      {kStripedWall, unlit([] {
         return pk::ProceduralTextures::Wallpaper(kSize, Color::Hex(0xFFE9D6), Color::Hex(0xFBD3C2),
                                                  Color::Hex(0xF29FAE));
       }),
       {wallSize.x / 1.4f, wallSize.y / 1.4f}},
      {kForestWall, unlit([] { return room_textures::ForestWall(); }), {wallSize.x / wallSize.y, 1}},
  };
  // Walls sit a hair in front of the plain wall, so the applied look covers it.
  const float kLift = 0.01f;
  for (const Look& look : looks) {
    pk::Object* product = world.CreateObject(look.name, root);
    pk::Object* shown = world.CreateObject("Look", product);
    pk::Object* back = world.CreateObject("BackWall", shown);
    back->localPosition = wallCenter + pk::Vec3{0, 0, -kLift};
    back->AddComponent<pk::MeshRenderer>(pk::Mesh::Quad(wallSize, look.tiles), look.material);
    for (float side : {-1.0f, 1.0f}) {
      pk::Object* wall = world.CreateObject(side < 0 ? "LeftWall" : "RightWall", shown);
      // A quad faces -z; turned about y it faces the room's middle.
      wall->localPosition = {wallCenter.x + side * (wallSize.x * 0.5f - kLift), wallCenter.y,
                             wallCenter.z - sideDepth * 0.5f};
      wall->localRotation = pk::Quat::Euler(0, side * 90, 0);
      pk::Vec2 tiles{look.tiles.x * sideDepth / wallSize.x, look.tiles.y};
      wall->AddComponent<pk::MeshRenderer>(pk::Mesh::Quad({sideDepth, wallSize.y}, tiles), look.material);
    }
    shown->SetActive(false);
  }
  return root;
}

void RoomBackgrounds::Start() {
  // The plain walls the room builds beside us; a look covers them whole, so they are not drawn
  // while one is on (llvmpipe would shade the whole wall twice).
  if (pk::Object* parent = object().parent())
    for (const char* name : {"PlainWall", "PlainLeftWall", "PlainRightWall"})
      if (pk::Object* wall = parent->FindChild(name))
        if (auto* mr = wall->GetComponent<pk::MeshRenderer>()) plainWalls_.push_back(mr);
  Show(SaveManager::GetAppliedCloth(ClothType::Background));
}

// The wardrobe switches the looks itself; the plain walls follow whatever is on.
void RoomBackgrounds::Update(const pk::Time&) {
  bool anyShown = false;
  for (pk::Object* product : object().children())
    anyShown = anyShown || (!product->children().empty() && product->children().front()->activeSelf());
  for (const auto& handle : plainWalls_)
    if (pk::MeshRenderer* wall = handle.Get(); wall && wall->enabled() == anyShown) wall->SetEnabled(!anyShown);
}

void RoomBackgrounds::Show(std::string_view productName) {
  bool found = productName.empty();
  for (pk::Object* product : object().children()) {
    if (product->children().empty()) continue;
    bool on = product->name() == productName;
    found = found || on;
    product->children().front()->SetActive(on);
  }
  if (!found) pk::Log::Warning("The room has no background look for '", productName, "'; the plain wall shows");
}

std::string RoomBackgrounds::shown() const {
  for (pk::Object* product : object().children())
    if (!product->children().empty() && product->children().front()->activeSelf()) return product->name();
  return {};
}

void RoomBackgrounds::Dump(nlohmann::json& out) const { out["shown"] = shown(); }

}  // namespace pufkin
