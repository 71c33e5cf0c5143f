/*
 * Draws the animated pictures of the house adverts from plain shapes and icons. Draw picks one
 * routine by kind and hands it the node's rectangle, the phase and the alpha of the node's final
 * colour. The routines keep no state: a picture follows entirely from those values, so motion
 * comes only from a changing phase. Sizes are fractions of the shorter side, which lets a picture
 * fit a rectangle of any shape. Y grows upwards here, and later shapes cover earlier ones, so the
 * order of the calls matters.
 */
#include "game/ads/house_ad_art.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/render/draw2d.h"
#include "engine/ui/icons.h"
#include "engine/ui/ui_layout.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::Draw2D;
using pk::Rect;
using pk::Vec2;

// Pufkin's colours, as he looks in the room.
constexpr Color kFur = Color::Hex(0xC98B4E);
constexpr Color kFurDark = Color::Hex(0x9C6232);
constexpr Color kMuzzle = Color::Hex(0xFBE6C6);
constexpr Color kInnerEar = Color::Hex(0xF2C29A);
constexpr Color kNose = Color::Hex(0x3B2414);
constexpr Color kEye = Color::Hex(0x2A140A);
constexpr Color kCheek = Color(1.0f, 0.55f, 0.66f, 0.55f);

// Multiplies the colour's own alpha instead of replacing it, so translucent parts keep their
// proportion: 0.35 at a node alpha of 0.5 gives 0.175.
Color Fade(Color c, float alpha) { return Color(c.r, c.g, c.b, c.a * alpha); }

void Circle(Draw2D& d, Vec2 c, float r, Color color) { d.DrawCircle(c, r, color); }

// c is the centre of the head and s the size that every offset scales with. The ears come before
// the head so that it covers their lower parts.
void DrawBear(Draw2D& d, Vec2 c, float s, float phase, float alpha) {
  c.y += std::sin(phase * 2.4f) * s * 0.025f;
  for (float side : {-1.0f, 1.0f}) {
    Circle(d, {c.x + side * 0.31f * s, c.y + 0.3f * s}, 0.15f * s, Fade(kFurDark, alpha));
    Circle(d, {c.x + side * 0.31f * s, c.y + 0.31f * s}, 0.14f * s, Fade(kFur, alpha));
    Circle(d, {c.x + side * 0.31f * s, c.y + 0.3f * s}, 0.075f * s, Fade(kInnerEar, alpha));
  }
  // The dark circle is 0.01 larger and 0.01 lower than the fur, so their tops meet and a rim of
  // 0.02 * s shows only below, like shading. The ears use the same trick.
  Circle(d, {c.x, c.y - 0.01f * s}, 0.41f * s, Fade(kFurDark, alpha));
  Circle(d, c, 0.4f * s, Fade(kFur, alpha));
  d.DrawRoundedRect({c.x - 0.2f * s, c.y - 0.29f * s, 0.4f * s, 0.29f * s}, 0.14f * s, Fade(kMuzzle, alpha));
  // Blinks now and then, like in the room.
  const bool blink = std::fmod(phase, 3.3f) > 3.15f;
  for (float side : {-1.0f, 1.0f}) {
    Vec2 e{c.x + side * 0.15f * s, c.y + 0.07f * s};
    // The eyes are shut for 0.15 out of every 3.3 units of phase, about 5% of the time.
    if (blink) {
      d.DrawLine({e.x - 0.05f * s, e.y}, {e.x + 0.05f * s, e.y}, 0.022f * s, Fade(kEye, alpha));
    } else {
      Circle(d, e, 0.068f * s, Fade(kEye, alpha));
      Circle(d, {e.x + 0.022f * s, e.y + 0.026f * s}, 0.024f * s, Fade(Color::White(), alpha));
    }
    Circle(d, {c.x + side * 0.26f * s, c.y - 0.1f * s}, 0.055f * s, Fade(kCheek, alpha));
  }
  d.DrawRoundedRect({c.x - 0.06f * s, c.y - 0.1f * s, 0.12f * s, 0.075f * s}, 0.036f * s, Fade(kNose, alpha));
  // The arc starts at 205 degrees and sweeps 130 to end at 335, so it is centred on 270, the
  // bottom of the ring: a smile.
  d.DrawRing({c.x, c.y - 0.15f * s}, 0.075f * s, 0.02f * s, Fade(kNose, alpha), 205, 130, true);
}

// A sparkle that breathes.
void Twinkle(Draw2D& d, Vec2 p, float size, float phase, Color color) {
  // Runs from 0.4 to 1.0, so the star never grows past the given size.
  const float k = 0.7f + 0.3f * std::sin(phase);
  const float h = size * k;
  pk::DrawIcon(d, pk::IconType::Star, {p.x - h / 2, p.y - h / 2, h, h}, color);
}

void DrawSnake(Draw2D& d, const Rect& area, float phase, float alpha) {
  // A square board of square cells, the way the snake game draws it.
  const float side = std::min(area.w, area.h);
  // The largest square that fits, centred: an area of 300 x 200 gives a side of 200 with 50 left
  // free on the left and right.
  const Rect r{area.x + (area.w - side) / 2, area.y + (area.h - side) / 2, side, side};
  const int cells = 7;
  const float pad = side * 0.05f;
  // With a side of 210 the pad is 10.5 on each edge, which leaves 189 for seven cells of 27.
  const float cell = (side - 2 * pad) / cells;
  d.DrawShadow({r.x, r.y - 4, r.w, r.h}, side * 0.08f, 10, Fade(Color(0.1f, 0.3f, 0.15f, 0.35f), alpha));
  d.DrawRoundedRect(r, side * 0.08f, Fade(Color::Hex(0x5CB96A), alpha));
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      const Color c = (x + y) % 2 == 0 ? Color::Hex(0xA6E596) : Color::Hex(0x93DA82);
      d.DrawRoundedRect({r.x + pad + x * cell, r.y + pad + y * cell, cell, cell}, cell * 0.12f, Fade(c, alpha));
    }
  // The snake winds along a figure of eight after the apple.
  const Vec2 c{r.x + r.w / 2, r.y + r.h / 2};
  // x swings once while y swings twice, which makes the eight. The reach of 0.3 and 0.2 of the
  // side keeps snake and apple on the board.
  auto path = [&](float t) { return Vec2{c.x + std::sin(t) * side * 0.3f, c.y + std::sin(2 * t) * side * 0.2f}; };
  const float seg = cell * 0.42f;
  const float t0 = phase * 1.1f;
  // The apple runs on the same path, always 1.3 ahead of the head, so the snake follows it and
  // never catches it.
  const Vec2 apple = path(t0 + 1.3f);
  const float as = cell * 1.1f;
  pk::DrawIcon(d, pk::IconType::Apple, {apple.x - as / 2, apple.y - as / 2, as, as}, Fade(Color::Hex(0xF2506A), alpha));
  constexpr int kSegments = 16;
  // All outlines are drawn before any body circle; in a single pass each outline would cut into
  // the segment drawn before it. Going from tail to head puts the front on top, and the last
  // segment shrinks to 1 - 15 * 0.02 = 0.7.
  for (int i = kSegments - 1; i >= 0; --i) {
    const Vec2 p = path(t0 - static_cast<float>(i) * 0.085f);
    const float k = 1.0f - static_cast<float>(i) * 0.02f;
    Circle(d, p, seg * k + 2.5f, Fade(Color::Hex(0x23804D), alpha));
  }
  for (int i = kSegments - 1; i >= 0; --i) {
    const Vec2 p = path(t0 - static_cast<float>(i) * 0.085f);
    const float k = 1.0f - static_cast<float>(i) * 0.02f;
    Circle(d, p, seg * k, Fade(i % 2 == 0 ? Color::Hex(0x45C47E) : Color::Hex(0x3AB272), alpha));
  }
  const Vec2 head = path(t0);
  const Vec2 ahead = path(t0 + 0.05f);
  Vec2 dir{ahead.x - head.x, ahead.y - head.y};
  // The lower bound avoids dividing by zero when the board has no size and both points coincide.
  const float len = std::max(1e-4f, std::sqrt(dir.x * dir.x + dir.y * dir.y));
  dir = {dir.x / len, dir.y / len};
  // The heading turned by a quarter: (1, 0) becomes (0, 1). The eyes sit on either side along it,
  // with the pupils pushed forward.
  const Vec2 sideDir{-dir.y, dir.x};
  Circle(d, head, seg * 1.12f, Fade(Color::Hex(0x23804D), alpha));
  Circle(d, head, seg * 1.05f, Fade(Color::Hex(0x4FCB85), alpha));
  for (float sgn : {-1.0f, 1.0f}) {
    Vec2 e{head.x + dir.x * seg * 0.3f + sideDir.x * sgn * seg * 0.45f, head.y + dir.y * seg * 0.3f + sideDir.y * sgn * seg * 0.45f};
    Circle(d, e, seg * 0.3f, Fade(Color::White(), alpha));
    Circle(d, {e.x + dir.x * seg * 0.1f, e.y + dir.y * seg * 0.1f}, seg * 0.15f, Fade(kEye, alpha));
  }
}

void DrawWardrobe(Draw2D& d, const Rect& r, float phase, float alpha) {
  const Vec2 c{r.x + r.w / 2, r.y + r.h / 2};
  const float s = std::min(r.w, r.h);
  Circle(d, c, s * 0.46f, Fade(Color(1, 1, 1, 0.35f), alpha));
  // A shirt on a hanger, swinging gently.
  const float swing = std::sin(phase * 1.6f) * 4.0f;
  // Turns about the top of the hook, so hanger, shirt and button swing as one. The matching pop
  // must come before the cap, or the cap and glasses would swing too.
  d.PushRotate({c.x, c.y + s * 0.36f}, swing);
  d.DrawLine({c.x, c.y + s * 0.36f}, {c.x, c.y + s * 0.28f}, s * 0.02f, Fade(Color::Hex(0x8A80A8), alpha));
  d.DrawLine({c.x - s * 0.2f, c.y + s * 0.2f}, {c.x, c.y + s * 0.28f}, s * 0.02f, Fade(Color::Hex(0x8A80A8), alpha));
  d.DrawLine({c.x + s * 0.2f, c.y + s * 0.2f}, {c.x, c.y + s * 0.28f}, s * 0.02f, Fade(Color::Hex(0x8A80A8), alpha));
  const float sh = s * 0.5f;
  pk::DrawIcon(d, pk::IconType::Shirt, {c.x - sh / 2, c.y - sh * 0.52f, sh, sh}, Fade(Color::Hex(0xF2677A), alpha));
  Circle(d, {c.x, c.y - sh * 0.02f}, sh * 0.09f, Fade(Color::Hex(0xFFE28A), alpha));
  d.PopTransform();
  // A cap and sunglasses beside it.
  const Vec2 cap{c.x - s * 0.33f, c.y - s * 0.24f};
  const float capR = s * 0.1f;
  // The clip starts at the circle's centre and is one radius high, so only the upper half remains
  // as the dome of the cap.
  d.PushClip({cap.x - capR, cap.y, capR * 2, capR});
  Circle(d, cap, capR, Fade(Color::Hex(0x6D8BF5), alpha));
  d.PopClip();
  Circle(d, {cap.x, cap.y + capR}, s * 0.018f, Fade(Color::Hex(0xFFE28A), alpha));
  // Reaches from 0.2 radii left of the centre to 1.8 right of it, so the peak sticks out on one
  // side.
  d.DrawRoundedRect({cap.x - capR * 0.2f, cap.y - s * 0.02f, capR * 2.0f, s * 0.035f}, s * 0.017f,
                    Fade(Color::Hex(0x5068CC), alpha));
  const Vec2 gl{c.x + s * 0.32f, c.y - s * 0.2f};
  for (float sgn : {-1.0f, 1.0f}) Circle(d, {gl.x + sgn * s * 0.055f, gl.y}, s * 0.045f, Fade(Color::Hex(0x4A3F6B), alpha));
  // The lenses leave a gap of 0.01 * s on each side of the middle; the bridge reaches 0.02 and so
  // overlaps both.
  d.DrawLine({gl.x - s * 0.02f, gl.y + s * 0.01f}, {gl.x + s * 0.02f, gl.y + s * 0.01f}, s * 0.012f, Fade(Color::Hex(0x4A3F6B), alpha));
  Twinkle(d, {c.x + s * 0.3f, c.y + s * 0.3f}, s * 0.1f, phase * 3.0f, Fade(Color::Hex(0xFFE28A), alpha));
  // The shift of 2 in phase keeps the two stars from pulsing together.
  Twinkle(d, {c.x - s * 0.32f, c.y + s * 0.18f}, s * 0.07f, phase * 3.0f + 2, Fade(Color::White(), alpha));
}

void DrawCoinRain(Draw2D& d, const Rect& r, float phase, float alpha) {
  d.PushClip(r);
  const float s = std::min(r.w, r.h);
  // Coins fall past Pufkin at their own speeds; each column repeats, so the rain never stops.
  for (int i = 0; i < 12; ++i) {
    const float fi = static_cast<float>(i);
    const float speed = 0.18f + 0.05f * std::fmod(fi * 7.3f, 3.0f);
    // Falls from 1.1 to -0.15 of the height and wraps. A coin is at most 0.15 * s across, so half
    // of it is under 0.075 and the jump back to the top happens outside the clip.
    const float y = 1.1f - std::fmod(phase * speed + fi * 0.37f, 1.25f);
    // Fixed multipliers scatter the columns instead of random numbers, so a coin keeps its column
    // from frame to frame.
    const float x = std::fmod(fi * 0.283f + 0.07f, 1.0f);
    const float size = s * (0.09f + 0.03f * std::fmod(fi * 5.1f, 2.0f));
    // Gives a width scale of 0.35 to 1.0: the coin seems to spin but never thins to nothing.
    const float squash = std::abs(std::cos(phase * 3 + fi));
    const Vec2 p{r.x + x * r.w, r.y + y * r.h};
    d.PushScale(p, {0.35f + 0.65f * squash, 1.0f});
    pk::DrawIcon(d, pk::IconType::Coin, {p.x - size / 2, p.y - size / 2, size, size}, Fade(Color::White(), alpha));
    d.PopTransform();
  }
  // Drawn after the coins, so they pass behind him.
  DrawBear(d, {r.x + r.w / 2, r.y + r.h * 0.48f}, s * 0.62f, phase, alpha);
  d.PopClip();
}

void DrawRing(Draw2D& d, const Rect& r, float fraction, float alpha) {
  const Vec2 c{r.x + r.w / 2, r.y + r.h / 2};
  const float radius = std::min(r.w, r.h) / 2;
  const float thick = radius * 0.16f;
  Circle(d, c, radius, Fade(Color(1, 1, 1, 0.95f), alpha));
  d.DrawRing(c, radius - thick * 0.6f, thick, Fade(Color::Hex(0xE6DCFF), alpha));
  // Out-of-range fractions are clamped. The arc starts at the top, and its negative sweep runs
  // clockwise: 0.25 sweeps -90 degrees and ends at the right.
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  if (f > 0.001f)
    d.DrawRing(c, radius - thick * 0.6f, thick, Fade(Color::Hex(0xFFB938), alpha), 90, -360 * f, true);
}

}  // namespace

void HouseAdArt::Draw(pk::Draw2D& draw, const pk::UiNode& node) const {
  const Rect& r = node.rect;
  const float alpha = FinalColor(node).a;
  switch (kind) {
    case Kind::Bear: DrawBear(draw, {r.x + r.w / 2, r.y + r.h / 2}, std::min(r.w, r.h), phase, alpha); break;
    case Kind::Snake: DrawSnake(draw, r, phase, alpha); break;
    case Kind::Wardrobe: DrawWardrobe(draw, r, phase, alpha); break;
    case Kind::CoinRain: DrawCoinRain(draw, r, phase, alpha); break;
    case Kind::Ring: DrawRing(draw, r, fraction, alpha); break;
  }
}

void HouseAdArt::Dump(nlohmann::json& out) const {
  // Indexed by the numeric value of kind, so the names must keep the order of the enum, and a new
  // kind needs its name here or the index runs past the end.
  static const char* kNames[] = {"Bear", "Snake", "Wardrobe", "CoinRain", "Ring"};
  out["kind"] = kNames[static_cast<int>(kind)];
  if (kind == Kind::Ring) out["fraction"] = fraction;
}

}  // namespace pufkin
