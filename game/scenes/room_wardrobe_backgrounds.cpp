// The wardrobe's backgrounds that the room does not build itself: each is a look under the room's
// "Backgrounds" object, named after its product, with the same three walls as the others.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "game/content/wardrobe_file.h"
#include "game/scenes/room_parts.h"
#include "game/scenes/room_wardrobe.h"

namespace pufkin {

namespace {

using pk::Color;
// Side of the square picture in pixels. Painting wraps round at this size, so a mark that crosses
// one edge carries on at the opposite one when the texture repeats.
constexpr int kSize = 256;

// A small canvas of RGBA bytes that starts opaque white. Painting blends into the three colour
// bytes and leaves the fourth at 255, so the finished picture has no see-through parts. Make moves
// the pixels out, so it has to be the last call on a Paint.
struct Paint {
  std::vector<uint8_t> px = std::vector<uint8_t>(static_cast<size_t>(kSize) * kSize * 4, 255);
  // Coordinates outside the picture are legal: x = -3 gives -3 + 256 = 253. Adding kSize before
  // the second remainder is needed because % keeps the minus sign.
  void Set(int x, int y, Color c) {
    x = ((x % kSize) + kSize) % kSize;
    y = ((y % kSize) + kSize) % kSize;
    uint8_t* p = &px[(static_cast<size_t>(y) * kSize + x) * 4];
    const float a = c.a;
    for (int i = 0; i < 3; ++i) {
      const float v = (&c.r)[i];
      // Ordinary "over" blending, rounded to the nearest byte: black at alpha 0.5 on white gives
      // 0.5 * 255 + 0.5 = 128.
      p[i] = static_cast<uint8_t>(std::clamp((p[i] / 255.0f) * (1 - a) + v * a, 0.0f, 1.0f) * 255 + 0.5f);
    }
  }
  // A filled disc with a soft edge one pixel wide. The loops go a pixel past the radius so that
  // the edge is not cut off.
  void Dot(float cx, float cy, float r, Color c) {
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
      for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
        float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy);
        // Coverage times the colour's own alpha. With r = 5, a pixel 4.5 from the centre is fully
        // covered, one at 5 half covered and one at 5.5 not at all.
        float a = std::clamp(r - d + 0.5f, 0.0f, 1.0f) * c.a;
        if (a > 0) Set(x, y, c.WithAlpha(a));
      }
  }
  pk::TexturePtr Make() { return pk::Texture::FromPixels(kSize, kSize, std::move(px), pk::TextureWrap::Repeat, true); }
};

// The result is opaque whatever the alphas of a and b. t is not clamped here, so the caller keeps
// it within 0 to 1.
Color Mix(Color a, Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1}; }

// Under the sea: deep blue at the floor to light blue above, bubbles, a few fish and seaweed.
pk::TexturePtr SeaWall() {
  Paint p;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      float t = static_cast<float>(y) / kSize;  // rows top first
      // Shifts the gradient by up to 0.04 of the height, which bends its level lines into gentle
      // waves.
      float wave = 0.04f * std::sin(static_cast<float>(x) * 0.05f + static_cast<float>(y) * 0.02f);
      p.Set(x, y, Mix(Color::Hex(0x7FD6F2), Color::Hex(0x2E7FC2), std::clamp(t + wave, 0.0f, 1.0f)));
    }
  for (int i = 0; i < 5; ++i) {  // seaweed
    float x0 = 20.0f + 52.0f * static_cast<float>(i);
    for (int y = 140; y < kSize; ++y) {
      // The plant's number is added as a phase, so the five stems do not sway in step.
      float x = x0 + 6 * std::sin(static_cast<float>(y) * 0.08f + static_cast<float>(i));
      p.Dot(x, static_cast<float>(y), 5, Color::Hex(i % 2 ? 0x3FBF7F : 0x2FA56A));
    }
  }
  const float fish[][3] = {{60, 60, 0}, {180, 100, 1}, {120, 170, 2}};
  const Color fishColors[] = {Color::Hex(0xFF9F43), Color::Hex(0xFFD23F), Color::Hex(0xFF6F91)};
  for (const auto& f : fish) {
    // The third number of a fish is its index in fishColors, so a new fish needs a valid one.
    Color c = fishColors[static_cast<int>(f[2])];
    // The body is a row of discs whose radii follow an ellipse: 9 in the middle, about 3.2 at k =
    // 14. Dividing by 15 rather than 14 keeps the root above zero at both ends.
    for (int k = -14; k <= 14; ++k) p.Dot(f[0] + static_cast<float>(k), f[1], 9 * std::sqrt(1 - (k / 15.0f) * (k / 15.0f)), c);
    // The tail widens to the right, from 0 to 7.2, so the fish swims left and its eye goes left of
    // the middle.
    for (int k = 0; k < 10; ++k) p.Dot(f[0] + 16 + static_cast<float>(k), f[1], static_cast<float>(k) * 0.8f, c);
    p.Dot(f[0] - 8, f[1] - 2, 2.5f, Color::Hex(0x1E2A44));
  }
  const float bubbles[][3] = {{30, 30, 6}, {40, 90, 4}, {210, 40, 7}, {230, 150, 5}, {100, 120, 3}, {160, 20, 4}};
  for (const auto& b : bubbles) {
    p.Dot(b[0], b[1], b[2], Color(1, 1, 1, 0.55f));
    // The blue disc is 1.5 pixels smaller than the white one under it, which leaves a pale rim.
    p.Dot(b[0], b[1], b[2] - 1.5f, Color::Hex(0x9FE3FF).WithAlpha(0.6f));
    p.Dot(b[0] - b[2] * 0.35f, b[1] - b[2] * 0.35f, b[2] * 0.25f, Color(1, 1, 1, 0.9f));
  }
  return p.Make();
}

// Candy land: soft pink with diagonal candy-cane stripes, sprinkles and lollipops.
pk::TexturePtr CandyWall() {
  Paint p;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Stripes are 32 pixels wide along x + y. Since 256 / 32 = 8 is even, the colours still
      // alternate where the picture repeats.
      int band = ((x + y) / 32) % 2;
      p.Set(x, y, band ? Color::Hex(0xFFE1EC) : Color::Hex(0xFFD0E2));
    }
  const Color sprinkles[] = {Color::Hex(0x7ED6F7), Color::Hex(0xFFE066), Color::Hex(0xB69CFF), Color::Hex(0x8BE3A6)};
  for (int i = 0; i < 40; ++i) {
    // Fixed multipliers scatter the sprinkles the same way on each run: i = 4 lands at x = 292 %
    // 256 = 36, y = 641 % 256 = 129.
    float x = static_cast<float>((i * 73) % kSize), y = static_cast<float>((i * 151 + 37) % kSize);
    for (int k = 0; k < 6; ++k) p.Dot(x + static_cast<float>(k), y + static_cast<float>(k) * 0.5f, 1.8f, sprinkles[i % 4]);
  }
  const float pops[][2] = {{64, 64}, {192, 192}};
  for (const auto& l : pops) {
    // The stick is painted first and begins 24 below the centre, so the candy of radius 26 covers
    // its top end.
    for (int y = 0; y < 70; ++y) p.Dot(l[0], l[1] + 24 + static_cast<float>(y) * 0.6f, 2.5f, Color::White());
    // From the largest disc to the smallest, since each one paints over the middle of the last and
    // leaves just a ring visible.
    for (int r = 26; r > 0; r -= 2) p.Dot(l[0], l[1], static_cast<float>(r), (r / 2) % 2 ? Color::Hex(0xFF5C8A) : Color::White());
  }
  return p.Make();
}

pk::TexturePtr TextureFor(const std::string& model) {
  if (model == "sea") return SeaWall();
  if (model == "candy") return CandyWall();
  return nullptr;
}

}  // namespace

void BuildRoomBackgroundExtras(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* root = world.FindByName("Backgrounds");
  if (!root || root->children().empty()) return;
  // The first look gives the walls' places and shapes.
  pk::Object* model = root->children().front();
  if (model->children().empty()) return;
  pk::Object* modelLook = model->children().front();
  for (const content::WardrobeProduct& p : content::CurrentWardrobe(world.settings())) {
    // A name already under the root is skipped, so the room's own looks stay untouched and a
    // product listed twice is built once.
    if (p.slot != static_cast<int>(ClothType::Background) || root->FindChild(p.name)) continue;
    pk::TexturePtr texture = TextureFor(p.model);
    // Checked before any object is made, so an unknown model leaves no empty entry under the root.
    if (!texture) {
      pk::Log::Warning("The room has no look for the background ", p.name, " (model ", p.model, ")");
      continue;
    }
    auto mat = pk::Material::Unlit(Color::White(), texture);
    pk::Object* product = world.CreateObject(p.name, root);
    pk::Object* look = world.CreateObject("Look", product);
    for (pk::Object* wall : modelLook->children()) {
      auto* r = wall->GetComponent<pk::MeshRenderer>();
      if (!r) continue;
      pk::Object* copy = world.CreateObject(wall->name(), look);
      copy->localPosition = wall->localPosition;
      copy->localRotation = wall->localRotation;
      copy->localScale = wall->localScale;
      // A new quad of the same size, the picture about twice across the back wall.
      pk::Vec3 lo, hi;
      r->mesh->Bounds(lo, hi);
      // A wall's mesh may run along x or along z, so the longer of the two is taken as its width.
      const pk::Vec2 size{std::max(hi.x - lo.x, hi.z - lo.z), hi.y - lo.y};
      copy->AddComponent<pk::MeshRenderer>(pk::Mesh::Quad(size, {size.x / 4.5f, size.y / 8.0f}), mat);
    }
    // Just the inner "Look" is switched off; the product object above it stays active.
    look->SetActive(false);
  }
}

}  // namespace pufkin
