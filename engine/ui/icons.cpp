/*
 * Draws the UI's icons as vector shapes and converts icon types to and from their names. DrawIcon
 * fits a square frame into the target rectangle and builds the chosen icon from circles, rings,
 * lines and convex polygons placed in unit coordinates, so an icon scales with its rectangle.
 * Shapes are painted in call order, later ones over earlier ones, and outlines that are not convex
 * are split into convex pieces. Most icons take the caller's colour; a few have fixed colours and
 * take only its alpha.
 */
#include "engine/ui/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace pk {
namespace {

// Indexed by the numeric value of IconType, so the order must match the enum. The assert below
// compares only the counts and would not notice two swapped names.
constexpr const char* kNames[] = {
    "None", "Coin", "Heart", "Star", "Gear", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Play", "Pause",
    "Next", "Prev", "Lock", "Close", "Check", "Plus", "Home", "Chat", "Sound", "SoundOff", "Music", "Info", "Moon",
    "Drop", "Apple", "Smile", "Shirt", "Gamepad", "Send", "Mic", "Trophy", "Question", "Cart", "Gift"};
static_assert(std::size(kNames) == static_cast<size_t>(IconType::Count));

// Scales a colour's alpha, which lets the fixed palette colours fade along with the caller's
// colour.
Color A(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

// Icon space: a square of side s with its centre at (cx, cy); P maps unit coordinates
// (-1..1, y up) into it.
struct Frame {
  // s is the full side, hence the halving in P and L: with cx 20 and s 40, P(1, 0) has x = 40 and
  // L(0.5) is 10. Positions go through P, while radii and line widths go through L, which adds no
  // centre.
  float cx, cy, s;
  Vec2 P(float x, float y) const { return {cx + x * s * 0.5f, cy + y * s * 0.5f}; }
  float L(float v) const { return v * s * 0.5f; }
};

// Ten points in 36 degree steps, even indices on the outer radius and odd ones on the inner. The
// default rotation of 90 puts point 0 at the top.
std::array<Vec2, 10> StarPoints(const Frame& f, float outer, float inner, float rotationDeg = 90) {
  std::array<Vec2, 10> pts;
  for (int i = 0; i < 10; ++i) {
    float r = (i % 2 == 0) ? outer : inner;
    float a = (rotationDeg + i * 36.0f) * kDeg2Rad;
    pts[i] = f.P(std::cos(a) * r, std::sin(a) * r);
  }
  return pts;
}

void DrawStarShape(Draw2D& d, const Frame& f, float outer, float inner, Color c) {
  std::array<Vec2, 10> pts = StarPoints(f, outer, inner);
  Vec2 center = f.P(0, 0);
  // The inner pentagon is convex, each point a triangle on it.
  std::array<Vec2, 5> pentagon;
  // Integer division packs the odd indices 1, 3, 5, 7, 9 into slots 0 to 4.
  for (int i = 1; i < 10; i += 2) pentagon[i / 2] = pts[i];
  d.DrawConvexPolygon(pentagon, c);
  // Each tip joins its two inner neighbours; only tip 0 wraps, to point 9. The last tip is 8, so i
  // + 1 stays in range.
  for (int i = 0; i < 10; i += 2) d.DrawTriangle(pts[(i + 9) % 10], pts[i], pts[i + 1], c);
  (void)center;
}

// Two circles form the lobes and a quad fills everything down to the tip. At scale 1 the centres
// sit 0.4 from the middle with radius 0.42, so the lobes overlap slightly there.
void DrawHeartShape(Draw2D& d, const Frame& f, float scale, Color c) {
  float r = 0.42f * scale;
  Vec2 l = f.P(-0.4f * scale, 0.22f * scale), rr = f.P(0.4f * scale, 0.22f * scale);
  d.DrawCircle(l, f.L(r), c);
  d.DrawCircle(rr, f.L(r), c);
  // The lower point: tangent-ish from both circles down to the tip.
  float t = 0.3f;  // how far round the circles the sides leave
  // t is in radians. At scale 1 this point is about (-0.80, 0.10), on the left circle's edge a
  // little below its centre; b mirrors it.
  Vec2 a = f.P(-0.4f * scale - r * std::cos(t), 0.22f * scale - r * std::sin(t));
  Vec2 b = f.P(0.4f * scale + r * std::cos(t), 0.22f * scale - r * std::sin(t));
  Vec2 tip = f.P(0, -0.78f * scale);
  // The top corner at 0.3 lies inside the overlap of the two lobes, so the quad leaves no hole
  // between them and does not show above the notch.
  d.DrawConvexPolygon({a, f.P(0, 0.3f * scale), b, tip}, c);
}

// Two strokes meeting at a tip that points right at 0 degrees; dirDeg turns it counterclockwise,
// so 90 points up.
void Chevron(Draw2D& d, const Frame& f, float dirDeg, float w, Color c) {
  float a = dirDeg * kDeg2Rad;
  auto rot = [&](float x, float y) { return f.P(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)); };
  d.DrawLine(rot(-0.22f, 0.55f), rot(0.33f, 0), f.L(w), c);
  d.DrawLine(rot(0.33f, 0), rot(-0.22f, -0.55f), f.L(w), c);
}

void Bar(Draw2D& d, const Frame& f, float x0, float y0, float x1, float y1, float radius, Color c) {
  Vec2 a = f.P(x0, y0), b = f.P(x1, y1);
  // Taking the minimum and the absolute difference lets the two corners come in any order.
  d.DrawRoundedRect({std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)}, f.L(radius), c);
}

void Speaker(Draw2D& d, const Frame& f, Color c) {
  // The box ends at -0.4 and the cone starts at -0.45, so they overlap instead of leaving a seam.
  Bar(d, f, -0.75f, -0.25f, -0.4f, 0.25f, 0.06f, c);
  d.DrawConvexPolygon({f.P(-0.45f, 0.25f), f.P(0.05f, 0.7f), f.P(0.05f, -0.7f), f.P(-0.45f, -0.25f)}, c);
}

}  // namespace

// Values outside the table, Count included, give "None" rather than reading past its end.
const char* IconName(IconType type) {
  size_t i = static_cast<size_t>(type);
  return i < std::size(kNames) ? kNames[i] : "None";
}

// The match is exact and case-sensitive. An unknown name gives None, which draws nothing, so a
// misspelt name shows up as a missing icon and not as an error.
IconType IconFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (name == kNames[i]) return static_cast<IconType>(i);
  return IconType::None;
}

void DrawIcon(Draw2D& d, IconType type, Rect rect, Color c) {
  // The shorter side sets the size and the icon is centred: a 40 x 20 rectangle at the origin
  // gives s = 20 around (20, 10).
  float s = std::min(rect.w, rect.h);
  if (s <= 0 || c.a <= 0) return;
  Frame f{rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f, s};
  const float alpha = c.a;
  const float w = 0.16f;  // line weight of outline icons
  switch (type) {
    case IconType::None:
    case IconType::Count: break;
    case IconType::Coin: {
      // The dark disc reaches down to -0.98 and the face over it only to -0.90, which leaves a rim
      // at the bottom; at the top the face covers it.
      d.DrawCircle(f.P(0, -0.04f), f.L(0.94f), A(Color::Hex(0xC9861A), alpha));
      d.DrawCircle(f.P(0, 0.02f), f.L(0.92f), A(Color::Hex(0xF6B93B), alpha));
      d.DrawCircle(f.P(0, 0.02f), f.L(0.7f), A(Color::Hex(0xFFD66B), alpha));
      d.DrawRing(f.P(0, 0.02f), f.L(0.7f), f.L(0.08f), A(Color::Hex(0xE09A27), alpha));
      // A frame's centre is in canvas units, so the offset goes through L. The star's tips reach
      // 0.8 * 0.62, about 0.5, and stay inside the 0.7 disc.
      Frame inner{f.cx, f.cy + f.L(0.02f), s * 0.62f};
      DrawStarShape(d, inner, 0.8f, 0.36f, A(Color::Hex(0xE8962A), alpha));
      d.DrawRing(f.P(0, 0.02f), f.L(0.8f), f.L(0.07f), A(Color::Hex(0xFFF3C4), alpha * 0.8f), 100, 60, true);
      break;
    }
    case IconType::Heart: {
      // The darker heart sits 0.05 lower and the lighter one is 3% smaller, so the dark edge shows
      // below but not above.
      Frame shade{f.cx, f.cy - f.L(0.05f), s};
      DrawHeartShape(d, shade, 1.0f, A(Color::Hex(0xD63C5E), alpha));
      DrawHeartShape(d, f, 0.97f, A(Color::Hex(0xFF6B8B), alpha));
      d.DrawCircle(f.P(-0.42f, 0.36f), f.L(0.14f), A(Color::Hex(0xFFD0DA), alpha * 0.9f));
      break;
    }
    case IconType::Star: DrawStarShape(d, f, 0.95f, 0.42f, c); break;
    case IconType::Gear: {
      for (int i = 0; i < 8; ++i) {
        // Eight teeth, 45 degrees apart. They start at 0.55, inside the ring's outer radius of
        // 0.64, so they join it without a gap.
        float a = i * 45.0f * kDeg2Rad;
        Vec2 dir{std::cos(a), std::sin(a)};
        d.DrawLine(f.P(dir.x * 0.55f, dir.y * 0.55f), f.P(dir.x * 0.8f, dir.y * 0.8f), f.L(0.26f), c);
      }
      d.DrawRing(f.P(0, 0), f.L(0.64f), f.L(0.3f), c);
      d.DrawCircle(f.P(0, 0), f.L(0.16f), c);
      break;
    }
    case IconType::ArrowLeft: Chevron(d, f, 180, 0.2f, c); break;
    case IconType::ArrowRight: Chevron(d, f, 0, 0.2f, c); break;
    case IconType::ArrowUp: Chevron(d, f, 90, 0.2f, c); break;
    case IconType::ArrowDown: Chevron(d, f, -90, 0.2f, c); break;
    case IconType::Play:
      d.DrawConvexPolygon({f.P(-0.5f, 0.72f), f.P(0.72f, 0), f.P(-0.5f, -0.72f)}, c);
      break;
    case IconType::Pause:
      Bar(d, f, -0.55f, -0.7f, -0.15f, 0.7f, 0.1f, c);
      Bar(d, f, 0.15f, -0.7f, 0.55f, 0.7f, 0.1f, c);
      break;
    case IconType::Next:
      d.DrawConvexPolygon({f.P(-0.7f, 0.65f), f.P(0.35f, 0), f.P(-0.7f, -0.65f)}, c);
      Bar(d, f, 0.4f, -0.65f, 0.68f, 0.65f, 0.08f, c);
      break;
    case IconType::Prev:
      // The mirror image of Next: the same shapes with x negated.
      d.DrawConvexPolygon({f.P(0.7f, 0.65f), f.P(-0.35f, 0), f.P(0.7f, -0.65f)}, c);
      Bar(d, f, -0.68f, -0.65f, -0.4f, 0.65f, 0.08f, c);
      break;
    case IconType::Lock: {
      // The shackle's legs stand at 0.355, the ring's 0.44 less half its 0.17 thickness, so they
      // continue the arc. They end at 0, below the body's top at 0.08, which hides the joint.
      d.DrawRing(f.P(0, 0.22f), f.L(0.44f), f.L(0.17f), c, 0, 180, false);
      d.DrawLine(f.P(-0.355f, 0.22f), f.P(-0.355f, 0.0f), f.L(0.17f), c);
      d.DrawLine(f.P(0.355f, 0.22f), f.P(0.355f, 0.0f), f.L(0.17f), c);
      Bar(d, f, -0.66f, -0.85f, 0.66f, 0.08f, 0.14f, c);
      // Nothing is cut out: the keyhole is painted over the body in a darker shade of the same
      // colour, so it has to come after the body.
      Color hole{c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, c.a};
      d.DrawCircle(f.P(0, -0.3f), f.L(0.13f), hole);
      d.DrawLine(f.P(0, -0.34f), f.P(0, -0.58f), f.L(0.1f), hole);
      break;
    }
    case IconType::Close:
      d.DrawLine(f.P(-0.55f, 0.55f), f.P(0.55f, -0.55f), f.L(0.22f), c);
      d.DrawLine(f.P(-0.55f, -0.55f), f.P(0.55f, 0.55f), f.L(0.22f), c);
      break;
    case IconType::Check:
      d.DrawLine(f.P(-0.62f, 0.02f), f.P(-0.18f, -0.45f), f.L(0.22f), c);
      d.DrawLine(f.P(-0.18f, -0.45f), f.P(0.65f, 0.5f), f.L(0.22f), c);
      break;
    case IconType::Plus:
      d.DrawLine(f.P(0, -0.62f), f.P(0, 0.62f), f.L(0.24f), c);
      d.DrawLine(f.P(-0.62f, 0), f.P(0.62f, 0), f.L(0.24f), c);
      break;
    case IconType::Home:
      d.DrawConvexPolygon({f.P(-0.85f, 0.05f), f.P(0, 0.82f), f.P(0.85f, 0.05f)}, c);
      // The wall reaches up to 0.12, above the roof's base at 0.05, so the roof covers its rounded
      // top corners.
      Bar(d, f, -0.58f, -0.78f, 0.58f, 0.12f, 0.08f, c);
      break;
    case IconType::Chat:
      Bar(d, f, -0.85f, -0.45f, 0.85f, 0.7f, 0.3f, c);
      d.DrawConvexPolygon({f.P(-0.5f, -0.35f), f.P(-0.05f, -0.4f), f.P(-0.6f, -0.85f)}, c);
      break;
    case IconType::Sound:
      Speaker(d, f, c);
      // Both waves span -50 to 50 degrees around the middle of the cone's wide edge.
      d.DrawRing(f.P(0.05f, 0), f.L(0.4f), f.L(w), c, -50, 100, true);
      d.DrawRing(f.P(0.05f, 0), f.L(0.72f), f.L(w), c, -50, 100, true);
      break;
    case IconType::SoundOff:
      Speaker(d, f, c);
      d.DrawLine(f.P(0.3f, 0.3f), f.P(0.8f, -0.3f), f.L(w), c);
      d.DrawLine(f.P(0.3f, -0.3f), f.P(0.8f, 0.3f), f.L(w), c);
      break;
    case IconType::Music:
      d.DrawCircle(f.P(-0.4f, -0.52f), f.L(0.26f), c);
      d.DrawCircle(f.P(0.5f, -0.38f), f.L(0.26f), c);
      d.DrawLine(f.P(-0.17f, -0.5f), f.P(-0.17f, 0.62f), f.L(0.12f), c);
      d.DrawLine(f.P(0.73f, -0.36f), f.P(0.73f, 0.76f), f.L(0.12f), c);
      // The beam runs from -0.23 to 0.79, the outer edges of the two stems: -0.17 and 0.73, each
      // moved out by half the 0.12 line width.
      d.DrawConvexPolygon({f.P(-0.23f, 0.5f), f.P(-0.23f, 0.78f), f.P(0.79f, 0.92f), f.P(0.79f, 0.64f)}, c);
      break;
    case IconType::Info:
      d.DrawCircle(f.P(0, 0.56f), f.L(0.14f), c);
      d.DrawLine(f.P(0, 0.2f), f.P(0, -0.66f), f.L(0.22f), c);
      break;
    case IconType::Question: {
      // The hook: an arc from 9 o'clock over the top to 4 o'clock, then a stem down the middle.
      d.DrawRing(f.P(0, 0.3f), f.L(0.5f), f.L(0.26f), c, -60, 240, true);
      // This angle must match the start angle of the ring above. The 0.37 is the ring's 0.5 less
      // half its 0.26 thickness, so the stem starts in the middle of the stroke.
      float a = -60 * kDeg2Rad;
      Vec2 end = f.P(0.37f * std::cos(a), 0.3f + 0.37f * std::sin(a));
      d.DrawLine(end, f.P(0, -0.28f), f.L(0.26f), c);
      d.DrawCircle(f.P(0, -0.7f), f.L(0.16f), c);
      break;
    }
    case IconType::Moon: {
      // A crescent: the ring between two offset circles, as thin convex quads.
      const int n = 24;
      for (int i = 0; i < n; ++i) {
        // Each slice covers 180 / 24 = 7.5 degrees of the left half and ends at the angle where
        // the next begins, so neighbours share an edge.
        float a0 = (90 + 180.0f * i / n) * kDeg2Rad, a1 = (90 + 180.0f * (i + 1) / n) * kDeg2Rad;
        auto outer = [&](float a) { return f.P(0.8f * std::cos(a), 0.8f * std::sin(a)); };
        auto inner = [&](float a) { return f.P(-0.15f + 0.55f * std::cos(a) * 0.9f, 0.8f * std::sin(a)); };
        d.DrawConvexPolygon({outer(a0), outer(a1), inner(a1), inner(a0)}, c);
      }
      break;
    }
    case IconType::Drop:
      d.DrawCircle(f.P(0, -0.28f), f.L(0.52f), c);
      // The base corners lie on the circle's edge (0.47 across and 0.22 up from its centre is
      // about 0.52), so the sides leave it without a step.
      d.DrawConvexPolygon({f.P(-0.47f, -0.06f), f.P(0, 0.86f), f.P(0.47f, -0.06f)}, c);
      d.DrawRing(f.P(0, -0.28f), f.L(0.34f), f.L(0.09f), A(Color::White(), alpha * 0.55f), 190, 60, true);
      break;
    case IconType::Apple:
      d.DrawCircle(f.P(-0.26f, -0.12f), f.L(0.5f), c);
      d.DrawCircle(f.P(0.26f, -0.12f), f.L(0.5f), c);
      d.DrawCircle(f.P(0, -0.42f), f.L(0.4f), c);
      // The stem and leaf keep their own colours; only the fruit follows the caller's colour.
      d.DrawLine(f.P(0, 0.34f), f.P(0.1f, 0.72f), f.L(0.1f), A(Color::Hex(0x7A4B2A), alpha));
      d.DrawConvexPolygon({f.P(0.12f, 0.62f), f.P(0.4f, 0.86f), f.P(0.62f, 0.78f), f.P(0.35f, 0.56f)},
                          A(Color::Hex(0x5CC46B), alpha));
      break;
    case IconType::Smile:
      d.DrawRing(f.P(0, 0), f.L(0.85f), f.L(w), c);
      d.DrawCircle(f.P(-0.3f, 0.22f), f.L(0.12f), c);
      d.DrawCircle(f.P(0.3f, 0.22f), f.L(0.12f), c);
      d.DrawRing(f.P(0, 0.02f), f.L(0.48f), f.L(w), c, 200, 140, true);
      break;
    case IconType::Shirt:
      d.DrawConvexPolygon({f.P(-0.45f, 0.72f), f.P(0.45f, 0.72f), f.P(0.5f, -0.8f), f.P(-0.5f, -0.8f)}, c);
      // Each sleeve shares the shoulder corner with the torso, and its lower inner corner lies
      // just inside the torso's edge, so no gap shows.
      d.DrawConvexPolygon({f.P(-0.45f, 0.72f), f.P(-0.95f, 0.3f), f.P(-0.7f, 0.02f), f.P(-0.45f, 0.2f)}, c);
      d.DrawConvexPolygon({f.P(0.45f, 0.72f), f.P(0.95f, 0.3f), f.P(0.7f, 0.02f), f.P(0.45f, 0.2f)}, c);
      break;
    case IconType::Gamepad: {
      Bar(d, f, -0.9f, -0.5f, 0.9f, 0.4f, 0.42f, c);
      Color hole{c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, c.a};
      // The two strokes cross at (-0.42, -0.05) to form the direction pad.
      d.DrawLine(f.P(-0.62f, -0.05f), f.P(-0.22f, -0.05f), f.L(0.12f), hole);
      d.DrawLine(f.P(-0.42f, -0.25f), f.P(-0.42f, 0.15f), f.L(0.12f), hole);
      d.DrawCircle(f.P(0.36f, 0.06f), f.L(0.1f), hole);
      d.DrawCircle(f.P(0.58f, -0.16f), f.L(0.1f), hole);
      break;
    }
    case IconType::Send:
      // The notch at the back makes the outline concave, so it is drawn as two triangles sharing
      // the edge along y = 0.
      d.DrawConvexPolygon({f.P(-0.85f, 0.75f), f.P(0.85f, 0), f.P(-0.3f, 0)}, c);
      d.DrawConvexPolygon({f.P(-0.3f, 0), f.P(0.85f, 0), f.P(-0.85f, -0.75f)}, c);
      break;
    case IconType::Mic:
      // A radius of 0.25 is half the bar's width of 0.5, which rounds the ends into a capsule.
      Bar(d, f, -0.25f, -0.1f, 0.25f, 0.85f, 0.25f, c);
      d.DrawRing(f.P(0, 0.2f), f.L(0.45f), f.L(0.12f), c, 180, 180, true);
      d.DrawLine(f.P(0, -0.25f), f.P(0, -0.7f), f.L(0.12f), c);
      d.DrawLine(f.P(-0.3f, -0.75f), f.P(0.3f, -0.75f), f.L(0.12f), c);
      break;
    case IconType::Trophy:
      d.DrawConvexPolygon({f.P(-0.55f, 0.8f), f.P(0.55f, 0.8f), f.P(0.35f, -0.05f), f.P(-0.35f, -0.05f)}, c);
      // The radius equals half the width of the cup's lower edge, so the circle rounds off its
      // bottom.
      d.DrawCircle(f.P(0, 0.05f), f.L(0.35f), c);
      d.DrawRing(f.P(-0.55f, 0.45f), f.L(0.28f), f.L(0.1f), c, 90, 180, true);
      d.DrawRing(f.P(0.55f, 0.45f), f.L(0.28f), f.L(0.1f), c, -90, 180, true);
      d.DrawLine(f.P(0, -0.2f), f.P(0, -0.55f), f.L(0.16f), c);
      Bar(d, f, -0.45f, -0.85f, 0.45f, -0.58f, 0.08f, c);
      break;
    case IconType::Cart:
      d.DrawConvexPolygon({f.P(-0.6f, 0.5f), f.P(0.85f, 0.5f), f.P(0.6f, -0.25f), f.P(-0.4f, -0.25f)}, c);
      d.DrawLine(f.P(-0.9f, 0.75f), f.P(-0.6f, 0.5f), f.L(0.12f), c);
      d.DrawCircle(f.P(-0.3f, -0.6f), f.L(0.15f), c);
      d.DrawCircle(f.P(0.5f, -0.6f), f.L(0.15f), c);
      break;
    case IconType::Gift: {
      Bar(d, f, -0.75f, -0.85f, 0.75f, 0.2f, 0.08f, c);
      Bar(d, f, -0.85f, 0.2f, 0.85f, 0.5f, 0.08f, c);
      // The ribbon is derived from the box colour with the red lifted and capped at 1: white gives
      // (1, 0.5, 0.6). It is painted after the box and lid to stay on top.
      Color ribbon{std::min(1.0f, c.r * 0.6f + 0.4f), c.g * 0.5f, c.b * 0.6f, c.a};
      Bar(d, f, -0.12f, -0.85f, 0.12f, 0.5f, 0.0f, ribbon);
      d.DrawRing(f.P(-0.25f, 0.68f), f.L(0.22f), f.L(0.1f), ribbon);
      d.DrawRing(f.P(0.25f, 0.68f), f.L(0.22f), f.L(0.1f), ribbon);
      break;
    }
  }
}

// FinalColor brings in the button tint and the group's alpha. Icons with fixed colours, such as
// Coin, take only the alpha from it, so a pressed tint that changes just the RGB does not show on
// them.
void Icon::Draw(Draw2D& draw, const UiNode& node) const { DrawIcon(draw, icon, node.rect, FinalColor(node)); }

void Icon::Dump(nlohmann::json& out) const { out["icon"] = IconName(icon); }

}  // namespace pk
