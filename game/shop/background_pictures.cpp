/*
 * Paints five room walls in code, each in coordinates from 0 to 1 with y growing upwards. Paint
 * turns a look's name into one of the painter functions and hands that to PaintLater. A painter
 * lays its shapes from back to front, so the order of the Fill calls decides what hides what.
 * Seeded hashes stand in for random numbers, so a wall comes out the same each time. Wave and
 * TiledCircle make the left and right edges match for the shapes drawn with them.
 */
#include "game/shop/background_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/shop/painter.h"

namespace pufkin::background_pictures {

namespace {

using pk::Color;
using pk::Vec2;
using P = Painter;
constexpr float kTau = 6.2831853f;
constexpr int kSize = 256;

uint32_t Hash(uint32_t x, uint32_t seed) {
  uint32_t h = x * 374761393u + seed * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Keeps the low 16 bits and divides by 65535, so the result runs from 0 to 1 with both ends
// possible. Callers give each quantity its own seed, as with 9, 10 and 11 for a bubble's x, y and
// size, or the values would move together.
float Rand(uint32_t i, uint32_t seed) { return static_cast<float>(Hash(i, seed) & 0xFFFF) / 65535.0f; }

// A wavy band boundary that repeats across u (so the wall tiles sideways).
float Wave(float u, float base, float a1, int f1, float a2, int f2, float phase = 0) {
  // f1 and f2 are whole numbers, so both sines have made full turns by u = 1 and the height there
  // equals the one at u = 0. A fractional frequency would leave a step at the seam.
  return base + a1 * std::sin(u * kTau * f1 + phase) + a2 * std::sin(u * kTau * f2 + phase * 2.3f);
}
// Below a wave (y in unit coords, 1 = top).
P::Sdf Under(float base, float a1, int f1, float a2, int f2, float phase) {
  // A shape function is negative inside, so a point below the wave is filled. With base 0.16 and
  // amplitudes 0.03 and 0.015 the edge stays between 0.115 and 0.205. The lambda copies its
  // numbers because it outlives this call.
  return [=](Vec2 p) { return p.y - Wave(p.x, base, a1, f1, a2, f2, phase); };
}
// Circles drawn at u and again one width to the side, so shapes crossing the edge tile.
void TiledCircle(Painter& p, Vec2 c, float r, Color col) {
  for (float dx : {-1.0f, 0.0f, 1.0f}) {
    Vec2 at{c.x + dx, c.y};
    // For c.x = 0.98 and r = 0.045 the copies lie at -0.02, 0.98 and 1.98: the first still reaches
    // 0.025 into the picture and is drawn, the last starts at 1.935 and is skipped.
    if (at.x + r < 0 || at.x - r > 1) continue;
    p.Fill(P::Circle(at, r), P::BoxOf(at, {r, r}), col);
  }
}

pk::TexturePtr Sea() {
  Painter p(kSize);
  p.Fill([](Vec2) { return -1.0f; }, P::kAll, P::VerticalGradient(Color::Hex(0x6FD3F2), Color::Hex(0x1D6FA8), 1, 0));
  // Light rays from the surface.
  for (int i = 0; i < 4; ++i) {
    float x = 0.12f + i * 0.25f;
    p.Fill(P::Polygon({{x - 0.04f, 1}, {x + 0.04f, 1}, {x + 0.16f, 0.2f}, {x + 0.04f, 0.2f}}), P::kAll, Color(1, 1, 1, 0.1f));
  }
  p.Fill(Under(0.16f, 0.03f, 2, 0.015f, 5, 1), P::kAll, P::VerticalGradient(Color::Hex(0xF6D79A), Color::Hex(0xE2B56E), 0.2f, 0));
  // Seaweed and corals.
  for (int i = 0; i < 6; ++i) {
    float x = 0.08f + i * 0.17f, h = 0.3f + 0.2f * Rand(static_cast<uint32_t>(i), 3);
    Color c = i % 2 ? Color::Hex(0x3FBF7F) : Color::Hex(0x2E9E6A);
    // Eight short capsules make the bent stalk: t1 of one is t0 of the next, so each starts where
    // the one before ended, and the radius shrinks from 0.018 to about 0.0086 in the last.
    for (int s = 0; s < 8; ++s) {
      float t0 = s / 8.0f, t1 = (s + 1) / 8.0f;
      Vec2 a{x + 0.025f * std::sin(t0 * 9 + i), 0.12f + h * t0}, b{x + 0.025f * std::sin(t1 * 9 + i), 0.12f + h * t1};
      p.Fill(P::Capsule(a, b, 0.018f * (1 - t0 * 0.6f)), P::BoxOf(a, {0.06f, 0.06f}), c);
    }
  }
  const Color corals[] = {Color::Hex(0xFF7A8A), Color::Hex(0xFFB35C), Color::Hex(0xC77DFF)};
  for (int i = 0; i < 3; ++i) {
    float x = 0.2f + i * 0.3f;
    for (int k = 0; k < 3; ++k) TiledCircle(p, {x + (k - 1) * 0.035f, 0.17f + (k % 2) * 0.03f}, 0.03f, corals[i]);
  }
  for (int i = 0; i < 18; ++i) {
    Vec2 c{Rand(static_cast<uint32_t>(i), 9), 0.3f + 0.65f * Rand(static_cast<uint32_t>(i), 10)};
    float r = 0.006f + 0.012f * Rand(static_cast<uint32_t>(i), 11);
    TiledCircle(p, c, r, Color(1, 1, 1, 0.45f));
  }
  return p.Make(pk::TextureWrap::Repeat);
}

pk::TexturePtr Candy() {
  Painter p(kSize);
  p.Fill([](Vec2) { return -1.0f; }, P::kAll, P::VerticalGradient(Color::Hex(0xFFD6EC), Color::Hex(0xFFF3D9), 1, 0.3f));
  // Pastel hills.
  p.Fill(Under(0.42f, 0.06f, 2, 0.02f, 5, 0.5f), P::kAll, Color::Hex(0xC9F2D9));
  p.Fill(Under(0.28f, 0.05f, 3, 0.02f, 4, 2), P::kAll, Color::Hex(0xFFC2D9));
  // Lollipop trees and gumdrops.
  const Color tops[] = {Color::Hex(0xFF6FA8), Color::Hex(0x7FD3FF), Color::Hex(0xFFD54F), Color::Hex(0xB388FF)};
  for (int i = 0; i < 4; ++i) {
    float x = 0.125f + i * 0.25f, y = 0.5f + 0.08f * Rand(static_cast<uint32_t>(i), 4);
    p.Fill(P::Capsule({x, 0.25f}, {x, y}, 0.01f), P::kAll, Color::Hex(0xFFFFFF));
    p.Outlined(P::Circle({x, y + 0.06f}, 0.07f), P::BoxOf({x, y + 0.06f}, {0.07f, 0.07f}),
               [x, y, c = tops[i]](Vec2 q) {
                 float dx = q.x - x, dy = q.y - y - 0.06f;
                 // atan2 jumps by a full turn on the left side, which the factor 2 makes two whole
                 // sine periods, so the swirl shows no seam; a fractional factor would show one.
                 return std::sin(std::sqrt(dx * dx + dy * dy) * 90 - std::atan2(dy, dx) * 2) > 0 ? c : Color::Hex(0xFFFFFF);
               },
               Darker(tops[i], 0.3f), 0.006f);
  }
  for (int i = 0; i < 5; ++i) {
    float x = 0.05f + i * 0.2f;
    p.Fill(P::Ellipse({x, 0.16f}, {0.04f, 0.035f}), P::kAll, P::Ball(tops[(i + 1) % 4], {x, 0.16f}, 0.04f));
  }
  // Sugar clouds.
  for (int i = 0; i < 3; ++i) {
    float x = 0.2f + i * 0.32f, y = 0.82f + 0.06f * Rand(static_cast<uint32_t>(i), 7);
    for (int k = 0; k < 3; ++k) TiledCircle(p, {x + (k - 1) * 0.05f, y + (k == 1 ? 0.02f : 0)}, 0.045f, Color(1, 1, 1, 0.95f));
  }
  return p.Make(pk::TextureWrap::Repeat);
}

pk::TexturePtr Winter() {
  Painter p(kSize);
  p.Fill([](Vec2) { return -1.0f; }, P::kAll, P::VerticalGradient(Color::Hex(0x9FC4F0), Color::Hex(0xE4F0FF), 1, 0.3f));
  p.Fill(Under(0.3f, 0.05f, 2, 0.02f, 3, 1.2f), P::kAll, Color::Hex(0xF4F8FF));
  // Fir trees with snow caps.
  for (int i = 0; i < 5; ++i) {
    float x = 0.1f + i * 0.2f, h = 0.32f + 0.1f * Rand(static_cast<uint32_t>(i), 5), base = 0.26f;
    Color green = i % 2 ? Color::Hex(0x2F7D5B) : Color::Hex(0x3C8F69);
    for (int k = 0; k < 3; ++k) {
      float y0 = base + h * k * 0.28f, w = 0.08f * (1 - k * 0.25f);
      p.Fill(P::Polygon({{x - w, y0}, {x + w, y0}, {x, y0 + h * 0.45f}}), P::kAll, green);
      p.Fill(P::Polygon({{x - w * 0.35f, y0 + h * 0.3f}, {x + w * 0.35f, y0 + h * 0.3f}, {x, y0 + h * 0.45f}}), P::kAll,
             Color::Hex(0xFFFFFF));
    }
    p.Fill(P::RoundBox({x, base - 0.02f}, {0.012f, 0.03f}, 0.005f), P::kAll, Color::Hex(0x7A5235));
  }
  // Drawn after the trees, so this nearer snow covers the foot of a trunk where its edge rises
  // above 0.21.
  p.Fill(Under(0.2f, 0.02f, 3, 0.01f, 7, 0.4f), P::kAll, Color::Hex(0xFFFFFF));
  for (int i = 0; i < 60; ++i) {
    Vec2 c{Rand(static_cast<uint32_t>(i), 21), 0.2f + 0.8f * Rand(static_cast<uint32_t>(i), 22)};
    TiledCircle(p, c, 0.004f + 0.006f * Rand(static_cast<uint32_t>(i), 23), Color(1, 1, 1, 0.9f));
  }
  return p.Make(pk::TextureWrap::Repeat);
}

pk::TexturePtr Beach() {
  Painter p(kSize);
  p.Fill([](Vec2) { return -1.0f; }, P::kAll, P::VerticalGradient(Color::Hex(0x7CCBFF), Color::Hex(0xCDEEFF), 1, 0.5f));
  p.Fill(P::Circle({0.78f, 0.82f}, 0.09f), P::BoxOf({0.78f, 0.82f}, {0.1f, 0.1f}), Color::Hex(0xFFE066));
  p.Fill(Under(0.46f, 0.005f, 4, 0.004f, 9, 0), P::kAll, P::VerticalGradient(Color::Hex(0x2FB5C9), Color::Hex(0x4FD1C5), 0.46f, 0.3f));
  for (int i = 0; i < 8; ++i) {
    float x = Rand(static_cast<uint32_t>(i), 31), y = 0.34f + 0.1f * Rand(static_cast<uint32_t>(i), 32);
    p.Fill(P::Capsule({x, y}, {x + 0.05f, y}, 0.004f), P::kAll, Color(1, 1, 1, 0.6f));
  }
  p.Fill(Under(0.3f, 0.03f, 2, 0.012f, 5, 2.5f), P::kAll, P::VerticalGradient(Color::Hex(0xFBE3A6), Color::Hex(0xEFC77C), 0.3f, 0));
  // A palm at the left, shells on the sand.
  for (int s = 0; s < 10; ++s) {
    float t0 = s / 10.0f, t1 = (s + 1) / 10.0f;
    // The squared term bends the trunk to the right as it rises. Its last piece ends at (0.24,
    // 0.67), the point the leaves start from, so move both together.
    Vec2 a{0.16f + 0.08f * t0 * t0, 0.22f + 0.45f * t0}, b{0.16f + 0.08f * t1 * t1, 0.22f + 0.45f * t1};
    p.Fill(P::Capsule(a, b, 0.018f), P::BoxOf(a, {0.05f, 0.06f}), s % 2 ? Color::Hex(0xA8744A) : Color::Hex(0x8E5E38));
  }
  for (int k = 0; k < 5; ++k) {
    // Angles run from 0.3 to 2.78, just short of half a turn, which fans the leaves to both sides;
    // the -0.03 below lowers the tips.
    float ang = 0.3f + k * 0.62f;
    Vec2 top{0.24f, 0.67f}, tip{0.24f + std::cos(ang) * 0.16f, 0.67f + std::sin(ang) * 0.08f - 0.03f};
    p.Fill(P::Capsule(top, tip, 0.022f), P::kAll, Color::Hex(0x3FAE5A));
  }
  const Color shells[] = {Color::Hex(0xFF9EB5), Color::Hex(0xFFFFFF), Color::Hex(0xFFC48A)};
  for (int i = 0; i < 4; ++i) {
    Vec2 c{0.4f + i * 0.16f, 0.1f + 0.06f * Rand(static_cast<uint32_t>(i), 35)};
    p.Fill(P::Ellipse(c, {0.025f, 0.018f}), P::BoxOf(c, {0.03f, 0.03f}), P::Ball(shells[i % 3], c, 0.025f));
  }
  return p.Make(pk::TextureWrap::Repeat);
}

pk::TexturePtr Rainbow() {
  Painter p(kSize);
  p.Fill([](Vec2) { return -1.0f; }, P::kAll, P::VerticalGradient(Color::Hex(0xA9DBFF), Color::Hex(0xFFF0F7), 1, 0));
  const Color bands[] = {Color::Hex(0xFF6B6B), Color::Hex(0xFFA94D), Color::Hex(0xFFE066), Color::Hex(0x8CE99A),
                         Color::Hex(0x74C0FC), Color::Hex(0xB197FC)};
  // Radii go from 0.62 down to 0.37 in steps of 0.05, first colour outermost, and the second shape
  // cuts off what lies below 0.15. The centre at x = 0.5 makes the arcs mirror-symmetric, so they
  // meet the left and right edges at equal heights.
  for (int i = 0; i < 6; ++i)
    p.Fill(P::Intersect(P::Ring({0.5f, 0.15f}, 0.62f - i * 0.05f, 0.05f), [](Vec2 q) { return 0.15f - q.y; }), P::kAll,
           Color(bands[i].r, bands[i].g, bands[i].b, 0.85f));
  for (int i = 0; i < 5; ++i) {
    float x = Rand(static_cast<uint32_t>(i), 41), y = 0.15f + 0.75f * Rand(static_cast<uint32_t>(i), 42);
    for (int k = 0; k < 4; ++k)
      TiledCircle(p, {x + (k - 1.5f) * 0.045f, y + (k == 1 || k == 2 ? 0.025f : 0)}, 0.04f + (k % 2) * 0.01f,
                  Color(1, 1, 1, 0.95f));
  }
  return p.Make(pk::TextureWrap::Repeat);
}

}  // namespace

// A new look needs a constant and an entry in kNames, and also a branch here, or its name gives
// null.
pk::TexturePtr Paint(std::string_view name) {
  pk::TexturePtr (*paint)() = name == kSea      ? Sea
                              : name == kCandy  ? Candy
                              : name == kWinter ? Winter
                              : name == kBeach  ? Beach
                              : name == kRainbow ? Rainbow
                                                 : nullptr;
  if (!paint) return nullptr;
  // Walls not on show are painted off the main thread after the first frames.
  return PaintLater(kSize, kSize, pk::TextureWrap::Repeat, paint);
}

}  // namespace pufkin::background_pictures
