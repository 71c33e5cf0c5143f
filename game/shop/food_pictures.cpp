/*
 * Draws cartoon food from simple shapes, one function per kind, and gives it out as a texture.
 * PaintFood copies the recipe into a job; the job makes a Painter, puts it with the recipe's
 * colours into a Ctx, looks the kind up in the Kinds table and runs the function found there.
 * Those functions share small helpers for round bodies, leaves, stems and sprinkles. Coordinates
 * run from 0 to 1 with y upwards, and later shapes cover earlier ones, so the order of calls
 * inside a kind is part of the drawing.
 */
#include "game/shop/food_pictures.h"

#include <algorithm>

#include <cmath>
#include <functional>
#include <map>

#include "game/shop/painter.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::Vec2;
using P = Painter;

constexpr float kLine = 0.02f;  // the cartoon outline
const Color kLeaf = Color::Hex(0x5DBB4A);
const Color kStem = Color::Hex(0x7A4A2A);
const Color kCream = Color::Hex(0xFFF6E4);

// Outlines take a darker tone of the body's own colour, so a food recoloured by its recipe keeps a
// matching edge.
Color Rim(Color c) { return Darker(c, 0.5f); }

// What a kind's function gets. Both members are references, to the painter and to the recipe copy
// inside PaintFood's job, so a Ctx must not outlive that job.
struct Ctx {
  Painter& p;
  const std::vector<Color>& colors;
  // A recipe may list fewer colours than a kind uses: with one colour given, C(0, ...) takes it
  // and C(1, ...) uses the kind's fallback. Colours beyond the slots a kind asks for are ignored.
  // The slot numbers are part of what a recipe means, so swapping them in a kind recolours its
  // recipes.
  Color C(size_t i, unsigned fallback) const { return i < colors.size() ? colors[i] : Color::Hex(fallback); }
};

void Blob(Painter& p, Vec2 c, Vec2 r, Color col, float strength = 0.35f) {
  p.Outlined(P::Ellipse(c, r), P::BoxOf(c, r), P::Ball(col, c, std::max(r.x, r.y), strength), Rim(col), kLine);
}
void Leaf(Painter& p, Vec2 c, Vec2 r, float tilt) {
  // A lens tilted by `tilt` (radians): two circles' intersection, drawn in its own frame.
  float s = std::sin(tilt), k = std::cos(tilt);
  auto lens = [c, r, s, k](Vec2 q) {
    // Turns the point by -tilt about the centre, so the lens can be worked out as if it lay flat
    // with its tips at (-r.x, 0) and (r.x, 0).
    Vec2 d{(q.x - c.x) * k + (q.y - c.y) * s, -(q.x - c.x) * s + (q.y - c.y) * k};
    // Radius of the circle through both tips and the point r.y above the middle. For r = (0.1,
    // 0.045) that is (0.01 + 0.002025) / 0.09, about 0.134. r.y must not be zero, as it is in the
    // divisor.
    float rr = (r.x * r.x + r.y * r.y) / (2 * r.y);
    // The first circle is centred rr - r.y below the middle and tops out at r.y; the second is its
    // mirror image. Taking the larger distance leaves their overlap.
    float a = std::sqrt((d.x) * (d.x) + (d.y + rr - r.y) * (d.y + rr - r.y)) - rr;
    float b = std::sqrt((d.x) * (d.x) + (d.y - rr + r.y) * (d.y - rr + r.y)) - rr;
    return std::max(a, b);
  };
  // Half-sizes of r.x + r.y leave room for the lens at the tilts used, since its tips lie r.x from
  // the centre.
  p.Outlined(lens, P::BoxOf(c, {r.x + r.y, r.x + r.y}), P::Ball(kLeaf, c, r.x, 0.3f), Rim(kLeaf), kLine * 0.8f);
}
void Stem(Painter& p, Vec2 a, Vec2 b) {
  p.Outlined(P::Capsule(a, b, 0.018f), P::BoxOf({(a.x + b.x) / 2, (a.y + b.y) / 2}, {0.1f, 0.1f}), P::Ball(kStem, a, 0.05f),
             Rim(kStem), kLine * 0.7f);
}
// Each kind calls this before drawing its other shapes, so the food covers the shadow and not the
// other way round.
void Shadow(Painter& p) { p.SoftShadow({0.5f, 0.12f}, {0.34f, 0.06f}, 0.35f); }

void Sprinkles(Painter& p, Vec2 c, Vec2 r, int n, unsigned seed) {
  const Color cols[] = {Color::Hex(0xFF5E8A), Color::Hex(0x4FC3F7), Color::Hex(0xFFE14D), Color::Hex(0x9CE37D),
                        Color::Hex(0xFFFFFF)};
  for (int i = 0; i < n; ++i) {
    // Steps of 137 degrees spread the pieces round the centre without a random generator, so the
    // same seed gives the same pattern. For seed 3 the first two angles are 213 and 350 degrees;
    // 0.01745 turns degrees into radians.
    float a = static_cast<float>((i * 137 + seed * 71) % 360) * 0.01745f;
    // Keeps the piece's middle between 0.25 and 0.943 of the way to the ellipse's edge; seed 3
    // starts with 87, which gives 0.859.
    float d = 0.25f + 0.7f * static_cast<float>((i * 53 + seed * 29) % 100) / 100.0f;
    Vec2 at{c.x + std::cos(a) * r.x * d, c.y + std::sin(a) * r.y * d};
    float ang = static_cast<float>((i * 97) % 180) * 0.01745f;
    Vec2 dir{std::cos(ang) * 0.018f, std::sin(ang) * 0.018f};
    p.Fill(P::Capsule({at.x - dir.x, at.y - dir.y}, {at.x + dir.x, at.y + dir.y}, 0.008f), P::BoxOf(at, {0.04f, 0.04f}),
           cols[i % 5]);
  }
}

// --- the kinds

void Apple(Ctx& x) {
  Color c = x.C(0, 0xE8453C);
  Shadow(x.p);
  // Two overlapping circles leave a dip at the top centre, at about y = 0.70, which is where the
  // stem starts. One outline round their union keeps the seam between them unmarked.
  auto body = P::Union(P::Circle({0.4f, 0.45f}, 0.27f), P::Circle({0.6f, 0.45f}, 0.27f));
  x.p.Outlined(body, P::BoxOf({0.5f, 0.45f}, {0.4f, 0.3f}), P::Ball(c, {0.5f, 0.45f}, 0.33f), Rim(c), kLine);
  Stem(x.p, {0.5f, 0.7f}, {0.53f, 0.84f});
  Leaf(x.p, {0.64f, 0.8f}, {0.1f, 0.045f}, 0.5f);
  x.p.Glint({0.36f, 0.57f}, {0.06f, 0.09f}, 0.7f);
}
void Orange(Ctx& x) {
  Color c = x.C(0, 0xFF9A1F);
  Shadow(x.p);
  Blob(x.p, {0.5f, 0.46f}, {0.32f, 0.31f}, c, 0.3f);
  for (int i = 0; i < 14; ++i) {
    Vec2 at{0.5f + 0.2f * std::cos(i * 2.4f), 0.46f + 0.2f * std::sin(i * 2.4f)};
    x.p.Fill(P::Circle(at, 0.008f), P::BoxOf(at, {0.02f, 0.02f}), Darker(c, 0.15f));
  }
  Leaf(x.p, {0.6f, 0.8f}, {0.1f, 0.04f}, 0.4f);
  x.p.Glint({0.38f, 0.58f}, {0.07f, 0.08f}, 0.6f);
}
void Pear(Ctx& x) {
  Color c = x.C(0, 0xC7DE4B);
  Shadow(x.p);
  auto body = P::Union(P::Circle({0.5f, 0.37f}, 0.25f), P::Circle({0.5f, 0.62f}, 0.15f));
  auto neck = P::Polygon({{0.33f, 0.4f}, {0.67f, 0.4f}, {0.62f, 0.64f}, {0.38f, 0.64f}});
  x.p.Outlined(P::Union(body, neck), P::BoxOf({0.5f, 0.47f}, {0.3f, 0.35f}), P::Ball(c, {0.5f, 0.45f}, 0.3f), Rim(c), kLine);
  Stem(x.p, {0.5f, 0.75f}, {0.46f, 0.88f});
  Leaf(x.p, {0.6f, 0.84f}, {0.09f, 0.04f}, 0.3f);
  x.p.Glint({0.4f, 0.45f}, {0.05f, 0.09f}, 0.6f);
}
void Banana(Ctx& x) {
  Color c = x.C(0, 0xFFD93B);
  Shadow(x.p);
  auto outer = P::Circle({0.5f, 0.75f}, 0.52f);
  auto inner = P::Circle({0.5f, 0.92f}, 0.55f);
  // The inner circle is larger and sits higher, so cutting it out of the outer one leaves a
  // crescent, from y = 0.23 to 0.37 in the middle; the polygon trims the thin tips at x = 0.08 and
  // 0.92.
  auto body = P::Intersect(P::Subtract(outer, inner), P::Polygon({{0.08f, 0.1f}, {0.92f, 0.1f}, {0.92f, 0.8f}, {0.08f, 0.8f}}));
  x.p.Outlined(body, P::kAll, P::VerticalGradient(Lighter(c, 0.3f), Darker(c, 0.15f), 0.45f, 0.22f), Rim(c), kLine);
  x.p.Outlined(P::Circle({0.1f, 0.6f}, 0.03f), P::BoxOf({0.1f, 0.6f}, {0.04f, 0.04f}), kStem, Rim(kStem), kLine * 0.6f);
  x.p.Outlined(P::Circle({0.9f, 0.6f}, 0.025f), P::BoxOf({0.9f, 0.6f}, {0.04f, 0.04f}), kStem, Rim(kStem), kLine * 0.6f);
}
void Cherry(Ctx& x) {
  Color c = x.C(0, 0xD81B43);
  Shadow(x.p);
  // Stems go first: they start inside the fruit, at y = 0.38 and 0.34, and the cherries drawn
  // later hide those ends. Both run to the same point, (0.55, 0.82).
  Stem(x.p, {0.32f, 0.38f}, {0.55f, 0.82f});
  Stem(x.p, {0.68f, 0.34f}, {0.55f, 0.82f});
  Leaf(x.p, {0.66f, 0.84f}, {0.1f, 0.04f}, 0.2f);
  Blob(x.p, {0.32f, 0.3f}, {0.17f, 0.16f}, c);
  Blob(x.p, {0.68f, 0.27f}, {0.17f, 0.16f}, Darker(c, 0.08f));
  x.p.Glint({0.27f, 0.35f}, {0.04f, 0.05f}, 0.8f);
  x.p.Glint({0.63f, 0.32f}, {0.04f, 0.05f}, 0.8f);
}
void Strawberry(Ctx& x) {
  Color c = x.C(0, 0xF0334B);
  Shadow(x.p);
  auto body = P::Union(P::Polygon({{0.2f, 0.62f}, {0.8f, 0.62f}, {0.5f, 0.12f}}), P::Ellipse({0.5f, 0.6f}, {0.31f, 0.15f}));
  x.p.Outlined(body, P::kAll, P::Ball(c, {0.5f, 0.5f}, 0.35f), Rim(c), kLine);
  for (int i = 0; i < 12; ++i) {
    // i % 4 gives the seeds four sideways spreads, from 0.3 to 0.9 of 0.2, so they fill the body
    // instead of lining one ring.
    Vec2 at{0.5f + 0.2f * std::cos(i * 2.1f) * (0.3f + (i % 4) * 0.2f), 0.45f + 0.13f * std::sin(i * 2.1f)};
    x.p.Fill(P::Ellipse(at, {0.009f, 0.014f}), P::BoxOf(at, {0.02f, 0.02f}), Color::Hex(0xFFE98A));
  }
  for (int i = 0; i < 5; ++i) Leaf(x.p, {0.5f + (i - 2) * 0.08f, 0.7f}, {0.08f, 0.03f}, (i - 2) * 0.5f);
  x.p.Glint({0.38f, 0.56f}, {0.05f, 0.06f}, 0.6f);
}
void Grapes(Ctx& x) {
  Color c = x.C(0, 0x8E4EC6);
  Shadow(x.p);
  const Vec2 at[] = {{0.5f, 0.2f}, {0.4f, 0.33f}, {0.6f, 0.33f}, {0.3f, 0.47f}, {0.5f, 0.47f}, {0.7f, 0.47f},
                     {0.4f, 0.61f}, {0.6f, 0.61f}, {0.5f, 0.72f}};
  // Counts down so that the lower grapes, listed first, overlap the ones above. The highlights
  // have their own loop afterwards, or a later grape could cover part of an earlier one's.
  for (int i = 8; i >= 0; --i) Blob(x.p, at[i], {0.1f, 0.1f}, i % 2 ? c : Lighter(c, 0.1f));
  for (const Vec2& a : at) x.p.Glint({a.x - 0.03f, a.y + 0.03f}, {0.025f, 0.03f}, 0.7f);
  Stem(x.p, {0.5f, 0.78f}, {0.55f, 0.9f});
  Leaf(x.p, {0.66f, 0.86f}, {0.11f, 0.045f}, 0.3f);
}
void Watermelon(Ctx& x) {
  Color rind = x.C(1, 0x3FA34D), flesh = x.C(0, 0xFF4D6A);
  Shadow(x.p);
  // The first of three half discs with the same centre: radius 0.42 for the rind, 0.37 for the
  // pale layer and 0.34 for the flesh, so 0.05 and 0.03 stay visible as bands.
  auto half = P::Intersect(P::Circle({0.5f, 0.62f}, 0.42f), P::Polygon({{0, 0.62f}, {1, 0.62f}, {1, 0}, {0, 0}}));
  x.p.Outlined(half, P::kAll, rind, Rim(rind), kLine);
  x.p.Fill(P::Intersect(P::Circle({0.5f, 0.62f}, 0.37f), P::Polygon({{0, 0.62f}, {1, 0.62f}, {1, 0}, {0, 0}})), P::kAll,
           kCream);
  x.p.Fill(P::Intersect(P::Circle({0.5f, 0.62f}, 0.34f), P::Polygon({{0, 0.62f}, {1, 0.62f}, {1, 0}, {0, 0}})), P::kAll,
           P::VerticalGradient(Lighter(flesh, 0.15f), flesh, 0.62f, 0.3f));
  for (int i = 0; i < 7; ++i) {
    // Runs from 0.4 to 2.5 past half a turn, which keeps the seeds in the lower half, where the
    // slice is.
    float a = 3.14159f + 0.4f + i * 0.35f;
    Vec2 at{0.5f + 0.22f * std::cos(a), 0.62f + 0.22f * std::sin(a)};
    x.p.Fill(P::Ellipse(at, {0.014f, 0.022f}), P::BoxOf(at, {0.03f, 0.03f}), Color::Hex(0x2B1B1B));
  }
}
void Carrot(Ctx& x) {
  Color c = x.C(0, 0xFF8A1F);
  Shadow(x.p);
  for (int i = 0; i < 3; ++i) Leaf(x.p, {0.62f + i * 0.05f, 0.78f + (i % 2) * 0.04f}, {0.12f, 0.035f}, 0.6f + i * 0.4f);
  auto body = P::Union(P::Polygon({{0.48f, 0.82f}, {0.72f, 0.64f}, {0.2f, 0.18f}}), P::Circle({0.6f, 0.73f}, 0.14f));
  x.p.Outlined(body, P::kAll, P::Ball(c, {0.5f, 0.55f}, 0.35f), Rim(c), kLine);
  for (int i = 0; i < 4; ++i) {
    float t = 0.3f + i * 0.14f;
    Vec2 a{0.2f + (0.6f - 0.2f) * t, 0.18f + (0.73f - 0.18f) * t};
    x.p.Fill(P::Capsule({a.x - 0.04f, a.y + 0.03f}, {a.x + 0.02f, a.y - 0.01f}, 0.006f), P::BoxOf(a, {0.07f, 0.07f}),
             Darker(c, 0.3f));
  }
}
// Also serves as the picture for an unknown kind, see PaintFood, so it has to work with whatever
// colours that recipe carries.
void Candy(Ctx& x) {
  Color c = x.C(0, 0xFF5E9C), d = x.C(1, 0xFFFFFF);
  Shadow(x.p);
  for (float s : {-1.0f, 1.0f}) {
    auto end = P::Polygon({{0.5f + s * 0.2f, 0.5f}, {0.5f + s * 0.44f, 0.68f}, {0.5f + s * 0.44f, 0.32f}});
    x.p.Outlined(end, P::kAll, P::Ball(Lighter(c, 0.15f), {0.5f + s * 0.35f, 0.5f}, 0.2f), Rim(c), kLine);
  }
  x.p.Outlined(P::Circle({0.5f, 0.5f}, 0.2f), P::BoxOf({0.5f, 0.5f}, {0.22f, 0.22f}),
               [c, d](Vec2 p) {
                 float stripes = std::sin((p.x + p.y) * 40);
                 // The threshold of 0.2 instead of 0 makes the second colour's stripes narrower,
                 // about 44 percent of the pattern.
                 return stripes > 0.2f ? d : c;
               },
               Rim(c), kLine);
  x.p.Glint({0.43f, 0.58f}, {0.06f, 0.05f}, 0.7f);
}
void Lollipop(Ctx& x) {
  Color c = x.C(0, 0xFF4D8D), d = x.C(1, 0xFFF3A0);
  Shadow(x.p);
  x.p.Outlined(P::Capsule({0.5f, 0.1f}, {0.5f, 0.5f}, 0.025f), P::kAll, Color::Hex(0xFFFFFF), Color::Hex(0xB8A99A), kLine * 0.7f);
  x.p.Outlined(P::Circle({0.5f, 0.62f}, 0.28f), P::BoxOf({0.5f, 0.62f}, {0.3f, 0.3f}),
               [c, d](Vec2 p) {
                 float dx = p.x - 0.5f, dy = p.y - 0.62f;
                 float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
                 // The 2 must stay a whole number: atan2 jumps by a full turn at the left, and two
                 // whole sine periods hide that jump.
                 return std::sin(r * 45 - a * 2) > 0 ? c : d;
               },
               Rim(c), kLine);
  x.p.Glint({0.4f, 0.72f}, {0.06f, 0.05f}, 0.7f);
}
void Chocolate(Ctx& x) {
  Color wrap = x.C(0, 0xD83A4A), choc = x.C(1, 0x6B3B23);
  Shadow(x.p);
  x.p.Outlined(P::RoundBox({0.5f, 0.48f}, {0.24f, 0.34f}, 0.04f), P::kAll, choc, Rim(choc), kLine);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      Vec2 at{0.39f + i * 0.22f, 0.67f - j * 0.14f};
      x.p.Fill(P::RoundBox(at, {0.085f, 0.055f}, 0.02f), P::BoxOf(at, {0.09f, 0.06f}), P::Ball(Lighter(choc, 0.12f), at, 0.1f));
    }
  // Drawn after the bar and its squares, so the wrapper covers them up to y = 0.52. Slot 0 colours
  // the wrapper and slot 1 the chocolate.
  x.p.Outlined(P::RoundBox({0.5f, 0.32f}, {0.26f, 0.2f}, 0.03f), P::kAll, P::VerticalGradient(Lighter(wrap, 0.2f), wrap, 0.5f, 0.12f),
               Rim(wrap), kLine);
  x.p.Fill(P::RoundBox({0.5f, 0.32f}, {0.26f, 0.04f}, 0.01f), P::kAll, Color::Hex(0xFFD54F));
}
void Cookie(Ctx& x) {
  Color c = x.C(0, 0xE0A458), chip = x.C(1, 0x5A3420);
  Shadow(x.p);
  Blob(x.p, {0.5f, 0.48f}, {0.34f, 0.32f}, c, 0.25f);
  const Vec2 chips[] = {{0.38f, 0.58f}, {0.6f, 0.62f}, {0.52f, 0.45f}, {0.35f, 0.38f}, {0.66f, 0.4f}, {0.5f, 0.28f}};
  for (const Vec2& a : chips) x.p.Fill(P::Ellipse(a, {0.035f, 0.028f}), P::BoxOf(a, {0.05f, 0.05f}), chip);
}
void Donut(Ctx& x) {
  Color dough = x.C(1, 0xE8B070), glaze = x.C(0, 0xFF7BAC);
  Shadow(x.p);
  auto ring = P::Subtract(P::Ellipse({0.5f, 0.48f}, {0.36f, 0.3f}), P::Ellipse({0.5f, 0.5f}, {0.1f, 0.08f}));
  x.p.Outlined(ring, P::kAll, P::Ball(dough, {0.5f, 0.48f}, 0.36f, 0.25f), Rim(dough), kLine);
  // The hole in the icing is 0.03 larger each way than the one in the dough, so a ring of dough
  // shows round it.
  auto icing = P::Subtract(P::Ellipse({0.5f, 0.52f}, {0.3f, 0.24f}), P::Ellipse({0.5f, 0.5f}, {0.13f, 0.11f}));
  x.p.Fill(icing, P::kAll, P::Ball(glaze, {0.5f, 0.52f}, 0.3f, 0.3f));
  Sprinkles(x.p, {0.5f, 0.52f}, {0.24f, 0.19f}, 16, 3);
}
void Cupcake(Ctx& x) {
  Color cup = x.C(1, 0x6EC6FF), cream = x.C(0, 0xFFB3D1);
  Shadow(x.p);
  auto cupShape = P::Polygon({{0.24f, 0.45f}, {0.76f, 0.45f}, {0.68f, 0.12f}, {0.32f, 0.12f}});
  x.p.Outlined(cupShape, P::kAll,
               [cup](Vec2 p) { return std::sin(p.x * 60) > 0 ? cup : Darker(cup, 0.12f); }, Rim(cup), kLine);
  // One union of three shrinking ellipses gets a single outline; three outlined shapes would show
  // lines between the layers.
  auto top = P::Union(P::Union(P::Ellipse({0.5f, 0.5f}, {0.3f, 0.12f}), P::Ellipse({0.5f, 0.62f}, {0.22f, 0.11f})),
                      P::Ellipse({0.5f, 0.73f}, {0.12f, 0.08f}));
  x.p.Outlined(top, P::kAll, P::Ball(cream, {0.5f, 0.6f}, 0.3f, 0.3f), Rim(cream), kLine);
  Sprinkles(x.p, {0.5f, 0.6f}, {0.2f, 0.1f}, 10, 5);
  Blob(x.p, {0.52f, 0.84f}, {0.06f, 0.06f}, Color::Hex(0xE0203F));
}
void Cake(Ctx& x) {
  Color sponge = x.C(1, 0xFFE0A3), cream = x.C(0, 0xFFFFFF), jam = x.C(2, 0xF06292);
  Shadow(x.p);
  auto slice = P::Polygon({{0.14f, 0.2f}, {0.86f, 0.28f}, {0.86f, 0.58f}, {0.14f, 0.5f}});
  x.p.Outlined(slice, P::kAll, sponge, Rim(sponge), kLine);
  // The jam follows the slant of the slice: its right end lies 0.08 above its left one, like the
  // slice's own edges.
  x.p.Fill(P::Polygon({{0.14f, 0.33f}, {0.86f, 0.41f}, {0.86f, 0.45f}, {0.14f, 0.37f}}), P::kAll, jam);
  auto top = P::Polygon({{0.14f, 0.5f}, {0.86f, 0.58f}, {0.62f, 0.72f}});
  x.p.Outlined(top, P::kAll, cream, Darker(cream, 0.3f), kLine);
  Blob(x.p, {0.66f, 0.7f}, {0.07f, 0.07f}, Color::Hex(0xE0203F));
  x.p.Glint({0.64f, 0.73f}, {0.02f, 0.02f}, 0.8f);
}
void IceCream(Ctx& x) {
  Color a = x.C(0, 0xFFB3C7), b = x.C(1, 0xFFF1C1), cone = Color::Hex(0xE8A85C);
  Shadow(x.p);
  auto coneShape = P::Polygon({{0.3f, 0.5f}, {0.7f, 0.5f}, {0.5f, 0.08f}});
  x.p.Outlined(coneShape, P::kAll,
               [cone](Vec2 p) {
                 // Near a zero of either sine the point lies on a line of the waffle; the sum
                 // gives one diagonal and the difference the other. Zeros come about every 0.07 of
                 // p.x + p.y.
                 bool grid = std::fabs(std::sin((p.x + p.y) * 45)) < 0.25f || std::fabs(std::sin((p.x - p.y) * 45)) < 0.25f;
                 return grid ? Darker(cone, 0.2f) : cone;
               },
               Rim(cone), kLine);
  Blob(x.p, {0.5f, 0.56f}, {0.22f, 0.13f}, b, 0.3f);
  Blob(x.p, {0.5f, 0.72f}, {0.18f, 0.14f}, a, 0.3f);
  Blob(x.p, {0.56f, 0.87f}, {0.05f, 0.05f}, Color::Hex(0xE0203F));
}
void Popsicle(Ctx& x) {
  Color c = x.C(0, 0x7FD3FF), d = x.C(1, 0xFFEB7A);
  Shadow(x.p);
  x.p.Outlined(P::RoundBox({0.5f, 0.2f}, {0.045f, 0.14f}, 0.04f), P::kAll, Color::Hex(0xE8C48A), Color::Hex(0x9C7A4A), kLine * 0.7f);
  x.p.Outlined(P::RoundBox({0.5f, 0.58f}, {0.2f, 0.3f}, 0.17f), P::kAll,
               [c, d](Vec2 p) { return p.y > 0.62f ? c : (p.y > 0.45f ? Color::Hex(0xFFFFFF) : d); }, Rim(c), kLine);
  x.p.Glint({0.42f, 0.72f}, {0.04f, 0.1f}, 0.6f);
}
void Jar(Ctx& x) {
  Color content = x.C(0, 0xFFB300), lid = x.C(1, 0xE85D3C), label = x.C(2, 0xFFF3D6);
  Shadow(x.p);
  x.p.Outlined(P::RoundBox({0.5f, 0.42f}, {0.27f, 0.28f}, 0.1f), P::kAll,
               P::VerticalGradient(Lighter(content, 0.25f), Darker(content, 0.15f), 0.7f, 0.14f), Rim(content), kLine);
  x.p.Outlined(P::RoundBox({0.5f, 0.74f}, {0.29f, 0.08f}, 0.04f), P::kAll,
               [lid](Vec2 p) { return std::sin(p.x * 80) > 0 ? lid : Darker(lid, 0.1f); }, Rim(lid), kLine);
  x.p.Outlined(P::RoundBox({0.5f, 0.4f}, {0.17f, 0.1f}, 0.03f), P::kAll, label, Darker(label, 0.35f), kLine * 0.7f);
  x.p.Fill(P::Union(P::Circle({0.47f, 0.4f}, 0.035f), P::Circle({0.53f, 0.4f}, 0.035f)), P::kAll, Darker(content, 0.05f));
  x.p.Glint({0.32f, 0.5f}, {0.03f, 0.12f}, 0.6f);
}
void Pancakes(Ctx& x) {
  Color cake = x.C(0, 0xF2B45C), syrup = x.C(1, 0xB8621B);
  Shadow(x.p);
  x.p.Outlined(P::Ellipse({0.5f, 0.18f}, {0.42f, 0.08f}), P::kAll, Color::Hex(0xFFFFFF), Color::Hex(0xC9C2E0), kLine);
  for (int i = 0; i < 4; ++i) {
    // Layers are 0.1 apart and 0.11 tall, so each covers the top 0.01 of the one below; the
    // gradient is tied to y to shade them alike.
    float y = 0.24f + i * 0.1f;
    x.p.Outlined(P::RoundBox({0.5f, y}, {0.33f, 0.055f}, 0.05f), P::kAll,
                 P::VerticalGradient(Lighter(cake, 0.2f), Darker(cake, 0.15f), y + 0.05f, y - 0.05f), Rim(cake), kLine * 0.8f);
  }
  auto drip = P::Union(P::Ellipse({0.5f, 0.58f}, {0.26f, 0.05f}),
                       P::Union(P::Capsule({0.32f, 0.56f}, {0.3f, 0.46f}, 0.025f), P::Capsule({0.64f, 0.56f}, {0.66f, 0.42f}, 0.025f)));
  x.p.Fill(drip, P::kAll, P::Ball(syrup, {0.5f, 0.56f}, 0.3f, 0.3f));
  x.p.Outlined(P::RoundBox({0.52f, 0.63f}, {0.07f, 0.04f}, 0.015f), P::kAll, Color::Hex(0xFFF09A), Color::Hex(0xC9A93A), kLine * 0.6f);
}
void Bowl(Ctx& x) {
  Color soup = x.C(0, 0xF2A93B), bowl = x.C(1, 0x7EC8E3), bits = x.C(2, 0xFF7043);
  Shadow(x.p);
  // Steam first, so the bowl sits in front of it.
  for (int i = 0; i < 3; ++i) {
    float sx = 0.36f + i * 0.14f;
    x.p.Fill(P::Union(P::Capsule({sx, 0.66f}, {sx + 0.03f, 0.76f}, 0.015f), P::Capsule({sx + 0.03f, 0.76f}, {sx, 0.86f}, 0.015f)),
             P::kAll, Color(1, 1, 1, 0.75f));
  }
  // The lower half of an ellipse gives the body, and the full flat ellipse after it covers the
  // straight cut at y = 0.52 and serves as the opening.
  auto body = P::Intersect(P::Ellipse({0.5f, 0.52f}, {0.4f, 0.34f}), P::Polygon({{0, 0.52f}, {1, 0.52f}, {1, 0}, {0, 0}}));
  x.p.Outlined(body, P::kAll, P::VerticalGradient(Lighter(bowl, 0.2f), Darker(bowl, 0.15f), 0.52f, 0.18f), Rim(bowl), kLine);
  x.p.Outlined(P::Ellipse({0.5f, 0.52f}, {0.4f, 0.08f}), P::kAll, Lighter(bowl, 0.4f), Rim(bowl), kLine);
  x.p.Fill(P::Ellipse({0.5f, 0.52f}, {0.35f, 0.06f}), P::kAll, soup);
  for (int i = 0; i < 5; ++i) {
    Vec2 a{0.3f + i * 0.1f, 0.52f + ((i % 2) ? 0.015f : -0.015f)};
    x.p.Fill(P::RoundBox(a, {0.022f, 0.012f}, 0.006f), P::BoxOf(a, {0.03f, 0.02f}), i % 2 ? bits : kLeaf);
  }
  x.p.Fill(P::RoundBox({0.5f, 0.32f}, {0.2f, 0.02f}, 0.01f), P::kAll, Color(1, 1, 1, 0.5f));
}
void Pizza(Ctx& x) {
  Color cheese = x.C(0, 0xFFD54F), crust = Color::Hex(0xE0A050), pep = x.C(1, 0xD84315);
  Shadow(x.p);
  auto slice = P::Polygon({{0.5f, 0.12f}, {0.86f, 0.76f}, {0.14f, 0.76f}});
  x.p.Outlined(slice, P::kAll, P::Ball(cheese, {0.5f, 0.5f}, 0.4f, 0.25f), Rim(crust), kLine);
  // The crust comes after the slice, so it hides the slice's flat upper edge at y = 0.76.
  x.p.Outlined(P::RoundBox({0.5f, 0.78f}, {0.37f, 0.05f}, 0.05f), P::kAll, P::Ball(crust, {0.5f, 0.78f}, 0.3f), Rim(crust), kLine);
  const Vec2 peps[] = {{0.5f, 0.6f}, {0.38f, 0.66f}, {0.62f, 0.66f}, {0.5f, 0.38f}, {0.44f, 0.5f}};
  for (const Vec2& a : peps) Blob(x.p, a, {0.045f, 0.04f}, pep, 0.25f);
}
void Burger(Ctx& x) {
  Color bun = x.C(0, 0xE8A04E), meat = Color::Hex(0x7A4326), salad = kLeaf, cheese = Color::Hex(0xFFC928);
  Shadow(x.p);
  x.p.Outlined(P::RoundBox({0.5f, 0.24f}, {0.36f, 0.07f}, 0.06f), P::kAll, bun, Rim(bun), kLine);
  x.p.Outlined(P::RoundBox({0.5f, 0.34f}, {0.38f, 0.06f}, 0.05f), P::kAll, meat, Rim(meat), kLine);
  x.p.Fill(P::Polygon({{0.14f, 0.42f}, {0.86f, 0.42f}, {0.7f, 0.33f}, {0.3f, 0.33f}}), P::kAll, cheese);
  x.p.Outlined(P::RoundBox({0.5f, 0.43f}, {0.39f, 0.035f}, 0.03f), P::kAll, salad, Rim(salad), kLine * 0.8f);
  auto top = P::Intersect(P::Ellipse({0.5f, 0.46f}, {0.37f, 0.3f}), P::Polygon({{0, 0.46f}, {1, 0.46f}, {1, 1}, {0, 1}}));
  x.p.Outlined(top, P::kAll, P::Ball(bun, {0.5f, 0.55f}, 0.37f, 0.3f), Rim(bun), kLine);
  for (int i = 0; i < 7; ++i) {
    // Integer division splits the seven seeds into a row of four and a row of three, the second
    // 0.06 to the right and 0.08 higher; i = 5 lands at (0.49, 0.68).
    Vec2 a{0.3f + (i % 4) * 0.13f + (i / 4) * 0.06f, 0.6f + (i / 4) * 0.08f};
    x.p.Fill(P::Ellipse(a, {0.015f, 0.009f}), P::BoxOf(a, {0.02f, 0.02f}), kCream);
  }
}
void Cheese(Ctx& x) {
  Color c = x.C(0, 0xFFCF3F);
  Shadow(x.p);
  auto wedge = P::Polygon({{0.12f, 0.22f}, {0.88f, 0.22f}, {0.88f, 0.56f}, {0.12f, 0.42f}});
  // The holes are cut out of the shape, not painted on, so the outline follows them too and what
  // was drawn before shows through.
  auto holes = P::Union(P::Union(P::Circle({0.3f, 0.32f}, 0.05f), P::Circle({0.62f, 0.4f}, 0.07f)),
                        P::Circle({0.8f, 0.3f}, 0.04f));
  x.p.Outlined(P::Subtract(wedge, holes), P::kAll, Darker(c, 0.05f), Rim(c), kLine);
  x.p.Outlined(P::Polygon({{0.12f, 0.42f}, {0.88f, 0.56f}, {0.7f, 0.7f}}), P::kAll, Lighter(c, 0.2f), Rim(c), kLine);
}
void Croissant(Ctx& x) {
  Color c = x.C(0, 0xE89A3C);
  Shadow(x.p);
  const Vec2 parts[] = {{0.2f, 0.36f}, {0.33f, 0.45f}, {0.5f, 0.5f}, {0.67f, 0.45f}, {0.8f, 0.36f}};
  const float rs[] = {0.09f, 0.12f, 0.15f, 0.12f, 0.09f};
  // Outer pieces first, the middle last, so each piece overlaps its neighbour further out.
  for (int i : {0, 4, 1, 3, 2}) Blob(x.p, parts[i], {rs[i], rs[i] * 0.9f}, i % 2 ? Lighter(c, 0.08f) : c, 0.35f);
  x.p.Glint({0.45f, 0.58f}, {0.06f, 0.03f}, 0.5f);
}
void Bottle(Ctx& x) {
  Color drink = x.C(0, 0xFFFFFF), cap = x.C(1, 0x42A5F5);
  Shadow(x.p);
  auto body = P::Union(P::RoundBox({0.5f, 0.38f}, {0.17f, 0.25f}, 0.07f),
                       P::Polygon({{0.36f, 0.6f}, {0.64f, 0.6f}, {0.57f, 0.74f}, {0.43f, 0.74f}}));
  // The outline has a fixed colour here, so it does not follow slot 0 as Rim(drink) would.
  x.p.Outlined(body, P::kAll, P::VerticalGradient(Lighter(drink, 0.3f), Darker(drink, 0.08f), 0.7f, 0.14f),
               Color::Hex(0x8E9AB8), kLine);
  x.p.Outlined(P::RoundBox({0.5f, 0.8f}, {0.08f, 0.05f}, 0.02f), P::kAll, cap, Rim(cap), kLine);
  x.p.Outlined(P::RoundBox({0.5f, 0.36f}, {0.17f, 0.09f}, 0.02f), P::kAll, cap, Rim(cap), kLine * 0.6f);
  x.p.Glint({0.4f, 0.46f}, {0.025f, 0.1f}, 0.6f);
}
void Juice(Ctx& x) {
  Color box = x.C(0, 0xFF9800), fruit = x.C(1, 0xFFEB3B);
  Shadow(x.p);
  x.p.Outlined(P::Capsule({0.62f, 0.6f}, {0.7f, 0.9f}, 0.015f), P::kAll, Color::Hex(0xFF6F91), Rim(Color::Hex(0xFF6F91)), kLine * 0.5f);
  x.p.Outlined(P::RoundBox({0.5f, 0.42f}, {0.2f, 0.28f}, 0.03f), P::kAll, P::VerticalGradient(Lighter(box, 0.15f), box, 0.7f, 0.14f),
               Rim(box), kLine);
  Blob(x.p, {0.5f, 0.42f}, {0.1f, 0.1f}, fruit, 0.3f);
  Leaf(x.p, {0.56f, 0.54f}, {0.05f, 0.02f}, 0.4f);
}
void Egg(Ctx& x) {
  Color yolk = x.C(0, 0xFFB300);
  Shadow(x.p);
  auto white = P::Union(P::Union(P::Ellipse({0.45f, 0.45f}, {0.3f, 0.24f}), P::Ellipse({0.6f, 0.5f}, {0.22f, 0.2f})),
                        P::Ellipse({0.42f, 0.55f}, {0.2f, 0.16f}));
  x.p.Outlined(white, P::kAll, kCream, Color::Hex(0xD8C8A8), kLine);
  Blob(x.p, {0.5f, 0.5f}, {0.12f, 0.11f}, yolk, 0.35f);
  x.p.Glint({0.46f, 0.54f}, {0.035f, 0.03f}, 0.8f);
}
void Sausage(Ctx& x) {
  Color c = x.C(0, 0xC0504D), bun = Color::Hex(0xF0B866);
  Shadow(x.p);
  x.p.Outlined(P::RoundBox({0.5f, 0.36f}, {0.38f, 0.1f}, 0.1f), P::kAll, P::Ball(bun, {0.5f, 0.36f}, 0.38f, 0.2f), Rim(bun), kLine);
  x.p.Outlined(P::Capsule({0.16f, 0.48f}, {0.84f, 0.48f}, 0.075f), P::kAll, P::Ball(c, {0.5f, 0.5f}, 0.38f, 0.25f), Rim(c), kLine);
  for (int i = 0; i < 6; ++i) {
    float x0 = 0.24f + i * 0.1f;
    x.p.Fill(P::Capsule({x0, 0.5f}, {x0 + 0.05f, 0.55f}, 0.012f), P::kAll, Color::Hex(0xFFD54F));
  }
  // The front half of the bun is drawn last, over the lower part of the back half.
  x.p.Outlined(P::RoundBox({0.5f, 0.3f}, {0.36f, 0.06f}, 0.06f), P::kAll, Darker(bun, 0.05f), Rim(bun), kLine);
}
void Pie(Ctx& x) {
  Color crust = x.C(0, 0xE8A85C), filling = x.C(1, 0xC2185B);
  Shadow(x.p);
  // The dome is cut flat at y = 0.36 while the base reaches up to 0.38, so drawing it second
  // leaves no gap between them.
  auto top = P::Intersect(P::Ellipse({0.5f, 0.36f}, {0.4f, 0.32f}), P::Polygon({{0, 0.36f}, {1, 0.36f}, {1, 1}, {0, 1}}));
  x.p.Outlined(P::RoundBox({0.5f, 0.3f}, {0.4f, 0.08f}, 0.06f), P::kAll, Darker(crust, 0.1f), Rim(crust), kLine);
  x.p.Outlined(top, P::kAll, P::Ball(crust, {0.5f, 0.45f}, 0.4f, 0.35f), Rim(crust), kLine);
  for (int i = 0; i < 3; ++i) {
    float sx = 0.36f + i * 0.14f;
    x.p.Fill(P::Capsule({sx - 0.03f, 0.5f}, {sx + 0.03f, 0.56f}, 0.014f), P::kAll, filling);
  }
  x.p.Glint({0.38f, 0.58f}, {0.07f, 0.03f}, 0.5f);
}

const std::map<std::string, std::function<void(Ctx&)>, std::less<>>& Kinds() {
  // Built once, on the first call; C++ guarantees that even when several threads get here
  // together. Nothing changes the table afterwards. std::less<> allows a lookup by string_view
  // without making a string.
  static const std::map<std::string, std::function<void(Ctx&)>, std::less<>> kinds = {
      {"apple", Apple},     {"orange", Orange},       {"pear", Pear},         {"banana", Banana},
      {"cherry", Cherry},   {"strawberry", Strawberry}, {"grapes", Grapes},   {"watermelon", Watermelon},
      {"carrot", Carrot},   {"candy", Candy},         {"lollipop", Lollipop}, {"chocolate", Chocolate},
      {"cookie", Cookie},   {"donut", Donut},         {"cupcake", Cupcake},   {"cake", Cake},
      {"icecream", IceCream}, {"popsicle", Popsicle}, {"jar", Jar},           {"pancakes", Pancakes},
      {"bowl", Bowl},       {"pizza", Pizza},         {"burger", Burger},     {"cheese", Cheese},
      {"croissant", Croissant}, {"bottle", Bottle},   {"juice", Juice},       {"egg", Egg},
      {"sausage", Sausage}, {"pie", Pie},
  };
  return kinds;
}

}  // namespace

std::vector<std::string> PaintedFoodKinds() {
  std::vector<std::string> out;
  // A std::map walks its keys in order, so the names come out sorted, from apple to watermelon,
  // not as listed above.
  for (const auto& [name, fn] : Kinds()) out.push_back(name);
  return out;
}

// The match is exact and case counts, so "Apple" is not found.
bool IsFoodPictureKind(std::string_view kind) { return Kinds().find(kind) != Kinds().end(); }

pk::TexturePtr PaintFood(const FoodPictureRecipe& recipe, int size) {
  size = std::max(size, 1);
  // Copies the recipe, since the job can run after this call has returned and the caller's object
  // may be gone by then; ctx refers to that copy.
  return PaintLater(size, size, pk::TextureWrap::Clamp, [recipe, size] {
    Painter p(size);
    Ctx ctx{p, recipe.colors};
    // An unknown kind is drawn as candy rather than failing, so a caller who needs to tell the
    // difference must ask IsFoodPictureKind.
    auto it = Kinds().find(recipe.kind);
    if (it != Kinds().end()) it->second(ctx);
    else Candy(ctx);
    return p.Make();
  });
}

}  // namespace pufkin
