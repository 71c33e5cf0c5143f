/*
 * Paints the care actions' pictures in code, so no image files are read here. Each function hands
 * PaintLater a size and a lambda; the lambda builds a Painter of that same size, lays shapes over
 * one another and returns the finished texture. Coordinates run from 0 to 1 across the picture
 * with y upwards, whatever its pixel size, so circles stretch in pictures that are not square.
 * Later calls cover earlier ones, which makes the order of the calls the order of depth. The
 * lambdas run later, so they capture their arguments by value.
 */
#include "game/care/care_pictures.h"

#include <cmath>

#include "game/shop/painter.h"

namespace pufkin::care_pictures {

// Painted off the main thread after the room's first frames (see PaintLater): the start does not
// wait for actions nobody has chosen yet.
namespace {
using pk::Color;
using pk::Vec2;
using P = Painter;
constexpr float kLine = 0.018f;
// Outlines are derived from the fill, so a changed body colour brings its rim along.
Color Rim(Color c) { return Darker(c, 0.5f); }
}  // namespace

pk::TexturePtr Plate() {
  return PaintLater(256, 128, pk::TextureWrap::Clamp, [] {
    Painter p(256, 128);
    // In a 2:1 picture the unit square is stretched; shapes are laid out in its own coordinates.
    p.SoftShadow({0.5f, 0.3f}, {0.46f, 0.26f}, 0.35f);
    p.Outlined(P::Ellipse({0.5f, 0.5f}, {0.46f, 0.4f}), P::kAll, P::VerticalGradient(Color::Hex(0xFFFFFF), Color::Hex(0xE8E4F4), 0.9f, 0.1f),
               Color::Hex(0xA99FC8), 0.012f);
    // A ring of radius 0.3 comes out about 154 pixels wide and 77 high here, which makes the plate
    // look tilted.
    p.Fill(P::Ring({0.5f, 0.5f}, 0.3f, 0.02f), P::kAll, Color::Hex(0xF3B6C9));
    p.Fill(P::Ellipse({0.5f, 0.52f}, {0.3f, 0.25f}), P::kAll, Color::Hex(0xF7F5FC));
    p.Glint({0.32f, 0.72f}, {0.1f, 0.06f}, 0.6f);
    return p.Make();
  });
}

pk::TexturePtr Bubble(int variant) {
  return PaintLater(64, 64, pk::TextureWrap::Clamp, [variant] {
    Painter p(64, 64);
    const Color tints[] = {Color::Hex(0xBFE9FF), Color::Hex(0xFFD6F2), Color::Hex(0xE4FFD6)};
    // Variants past the last tint start again: 3 gives the first one. The variant must not be
    // negative, because % keeps the sign and the index would fall before the array.
    Color t = tints[variant % 3];
    p.Fill(P::Circle({0.5f, 0.5f}, 0.44f), P::kAll, [t](Vec2 q) {
      float dx = q.x - 0.5f, dy = q.y - 0.5f, r = std::sqrt(dx * dx + dy * dy) / 0.44f;
      // r is 0 in the middle and 1 at the rim. The cube keeps the middle clear: opacity is 0.12 at
      // the centre, about 0.19 halfway out and 0.67 at the rim.
      return Color(t.r, t.g, t.b, 0.12f + 0.55f * r * r * r);
    });
    p.Glint({0.36f, 0.66f}, {0.11f, 0.08f}, 0.95f);
    p.Glint({0.64f, 0.34f}, {0.05f, 0.04f}, 0.6f);
    return p.Make();
  });
}

pk::TexturePtr Sponge() {
  return PaintLater(128, 128, pk::TextureWrap::Clamp, [] {
    Painter p(128, 128);
    Color c = Color::Hex(0xFFD54F);
    p.SoftShadow({0.5f, 0.2f}, {0.4f, 0.08f}, 0.3f);
    p.Outlined(P::RoundBox({0.5f, 0.5f}, {0.4f, 0.28f}, 0.12f), P::kAll, P::Ball(c, {0.5f, 0.5f}, 0.45f, 0.3f), Rim(c), kLine);
    // The green layer shares the sponge's lower edge: 0.3 - 0.08 and 0.5 - 0.28 are both 0.22. It
    // has to follow the yellow body, which would cover it.
    p.Fill(P::RoundBox({0.5f, 0.3f}, {0.4f, 0.08f}, 0.08f), P::kAll, Color::Hex(0x66BB6A));
    const Vec2 holes[] = {{0.3f, 0.6f}, {0.46f, 0.66f}, {0.62f, 0.58f}, {0.74f, 0.66f}, {0.38f, 0.48f}, {0.56f, 0.46f},
                          {0.7f, 0.47f}};
    // Each hole is painted within a small box instead of the whole picture. The box's 0.04 is a
    // little more than the ellipse's radii, so the hole's edge is not cut off.
    for (const Vec2& h : holes) p.Fill(P::Ellipse(h, {0.03f, 0.024f}), P::BoxOf(h, {0.04f, 0.04f}), Darker(c, 0.2f));
    // The glints sit at y 0.86, above the sponge's top edge at 0.78, like foam on it.
    for (int i = 0; i < 3; ++i) p.Glint({0.3f + i * 0.22f, 0.86f}, {0.07f, 0.06f}, 0.7f);
    return p.Make();
  });
}

pk::TexturePtr ShowerHead() {
  return PaintLater(128, 128, pk::TextureWrap::Clamp, [] {
    Painter p(128, 128);
    Color metal = Color::Hex(0xB8C6D9);
    // The pipe reaches from y 0.81 to 0.89, so a gradient between 0.9 and 0.8 spends its whole
    // change on the pipe's thickness.
    p.Outlined(P::Capsule({0.1f, 0.85f}, {0.55f, 0.85f}, 0.04f), P::kAll, P::VerticalGradient(Lighter(metal, 0.4f), metal, 0.9f, 0.8f),
               Rim(metal), kLine);
    p.Outlined(P::Capsule({0.55f, 0.85f}, {0.6f, 0.62f}, 0.04f), P::kAll, metal, Rim(metal), kLine);
    auto head = P::Polygon({{0.4f, 0.62f}, {0.8f, 0.62f}, {0.9f, 0.42f}, {0.3f, 0.42f}});
    // The gradient's ends, 0.62 and 0.42, are the head's top and bottom edges; if the polygon
    // moves, they must move with it.
    p.Outlined(head, P::kAll, P::VerticalGradient(Lighter(metal, 0.5f), Darker(metal, 0.1f), 0.62f, 0.42f), Rim(metal), kLine);
    for (int i = 0; i < 5; ++i) {
      // The holes run from x 0.38 to 0.82, centred on 0.6 like the head, just above its lower
      // edge.
      Vec2 h{0.38f + i * 0.11f, 0.45f};
      p.Fill(P::Circle(h, 0.015f), P::BoxOf(h, {0.02f, 0.02f}), Color::Hex(0x4A5A78));
    }
    // The handle that turns the water on: a red-and-blue knob.
    p.Outlined(P::Circle({0.2f, 0.85f}, 0.09f), P::kAll, P::Ball(Color::Hex(0xFF6F91), {0.2f, 0.85f}, 0.09f), Rim(Color::Hex(0xFF6F91)),
               kLine);
    p.Glint({0.45f, 0.58f}, {0.12f, 0.02f}, 0.7f);
    return p.Make();
  });
}

pk::TexturePtr Water() {
  return PaintLater(64, 256, pk::TextureWrap::Clamp, [] {
    Painter p(64, 256);
    for (int i = 0; i < 5; ++i) {
      float x = 0.18f + i * 0.16f;
      // The jets fan out downwards: the first goes from x 0.18 to 0.08, the middle one stays at
      // 0.5 and the last goes from 0.82 to 0.92. Opacity drops from about 0.75 at the top to 0.35
      // at the bottom.
      p.Fill(P::Capsule({x, 0.98f}, {x + (i - 2) * 0.05f, 0.04f}, 0.035f), P::kAll, [](Vec2 q) {
        return Color(0.55f, 0.82f, 1.0f, 0.35f + 0.4f * q.y);
      });
    }
    for (int i = 0; i < 10; ++i) {
      // 7 and 10 share no factor, so (i * 7) % 10 takes each value from 0 to 9 once: 0, 7, 4, 1
      // and so on. The drops look scattered, yet no two share a height and the picture is the same
      // each time.
      Vec2 d{0.1f + 0.08f * static_cast<float>(i), 0.1f + 0.085f * static_cast<float>((i * 7) % 10)};
      // Radii of 0.04 and 0.012 are about 2.6 and 3.1 pixels in this tall picture, so the drops
      // look almost round.
      p.Fill(P::Ellipse(d, {0.04f, 0.012f}), P::BoxOf(d, {0.05f, 0.02f}), Color(1, 1, 1, 0.7f));
    }
    return p.Make();
  });
}

pk::TexturePtr Glow() {
  return PaintLater(128, 128, pk::TextureWrap::Clamp, [] {
    Painter p(128, 128);
    p.Fill(P::Circle({0.5f, 0.5f}, 0.48f), P::kAll, [](Vec2 q) {
      float dx = q.x - 0.5f, dy = q.y - 0.5f, r = std::sqrt(dx * dx + dy * dy) / 0.48f;
      // The squared falloff gives 0.85 in the middle, about 0.21 halfway out and 0 at the edge, so
      // the circle shows no border.
      return Color(1.0f, 0.95f, 0.6f, 0.85f * (1 - r) * (1 - r));
    });
    return p.Make();
  });
}

pk::TexturePtr LightSwitch(bool on) {
  return PaintLater(96, 128, pk::TextureWrap::Clamp, [on] {
    Painter p(96, 128);
    Color plate = Color::Hex(0xFFF8EE);
    p.SoftShadow({0.5f, 0.1f}, {0.4f, 0.06f}, 0.3f);
    p.Outlined(P::RoundBox({0.5f, 0.52f}, {0.38f, 0.42f}, 0.12f), P::kAll, P::VerticalGradient(plate, Color::Hex(0xEADFD2), 0.9f, 0.1f),
               Color::Hex(0xA8937E), kLine);
    p.Fill(P::RoundBox({0.5f, 0.52f}, {0.2f, 0.28f}, 0.08f), P::kAll, Color::Hex(0xD8CBBE));
    Color knob = on ? Color::Hex(0x7E6BE0) : Color::Hex(0xFFC94D);
    // The recess spans y 0.24 to 0.8. The knob spans 0.28 to 0.56 when on and 0.48 to 0.76 when
    // off, so it stays inside both ways.
    Vec2 c{0.5f, on ? 0.42f : 0.62f};
    p.Outlined(P::RoundBox(c, {0.17f, 0.14f}, 0.07f), P::kAll, P::Ball(knob, c, 0.2f, 0.35f), Rim(knob), kLine);
    // A moon or a sun on the knob says which way it is.
    if (on) {
      // The circle cut away is shifted right and up by 0.05 in all, which leaves a crescent at the
      // lower left, 0.06 at its thickest.
      p.Fill(P::Subtract(P::Circle(c, 0.07f), P::Circle({c.x + 0.04f, c.y + 0.03f}, 0.06f)), P::kAll, Color::Hex(0xFFF3B0));
    } else {
      p.Fill(P::Circle(c, 0.05f), P::kAll, Color::Hex(0xFFFFFF));
    }
    return p.Make();
  });
}

pk::TexturePtr Note(int variant) {
  return PaintLater(64, 64, pk::TextureWrap::Clamp, [variant] {
    Painter p(64, 64);
    const Color cols[] = {Color::Hex(0xFFE066), Color::Hex(0xB197FC), Color::Hex(0x74C0FC)};
    Color c = cols[variant % 3];
    Color rim = Darker(c, 0.45f);
    // Parity picks the shape and the remainder by 3 the colour, so variants 0 to 5 are six
    // different notes and 6 looks like 0 again.
    if (variant % 2 == 0) {
      p.Outlined(P::Ellipse({0.34f, 0.24f}, {0.16f, 0.12f}), P::kAll, c, rim, 0.03f);
      p.Outlined(P::Capsule({0.48f, 0.26f}, {0.48f, 0.86f}, 0.03f), P::kAll, c, rim, 0.03f);
      p.Outlined(P::Capsule({0.48f, 0.86f}, {0.72f, 0.66f}, 0.035f), P::kAll, c, rim, 0.03f);
    } else {
      p.Outlined(P::Ellipse({0.24f, 0.22f}, {0.13f, 0.1f}), P::kAll, c, rim, 0.03f);
      p.Outlined(P::Ellipse({0.7f, 0.3f}, {0.13f, 0.1f}), P::kAll, c, rim, 0.03f);
      p.Outlined(P::Capsule({0.35f, 0.24f}, {0.35f, 0.82f}, 0.028f), P::kAll, c, rim, 0.03f);
      p.Outlined(P::Capsule({0.81f, 0.32f}, {0.81f, 0.9f}, 0.028f), P::kAll, c, rim, 0.03f);
      // The beam's ends are the top points of the two stems, so the three must be changed
      // together. Drawn last, it covers the stems' ends.
      p.Outlined(P::Capsule({0.35f, 0.82f}, {0.81f, 0.9f}, 0.045f), P::kAll, c, rim, 0.03f);
    }
    return p.Make();
  });
}

pk::TexturePtr SleepingPufkin() {
  return PaintLater(256, 256, pk::TextureWrap::Clamp, [] {
    Painter p(256, 256);
    Color fur = Color::Hex(0xC98A4B), cream = Color::Hex(0xFFE7C2), blanket = Color::Hex(0x9C8CF0);
    // The bed.
    p.SoftShadow({0.5f, 0.1f}, {0.46f, 0.06f}, 0.4f);
    p.Outlined(P::RoundBox({0.5f, 0.2f}, {0.46f, 0.08f}, 0.04f), P::kAll, Color::Hex(0xB07A4F), Color::Hex(0x6E4528), kLine);
    p.Outlined(P::RoundBox({0.1f, 0.36f}, {0.05f, 0.24f}, 0.04f), P::kAll, Color::Hex(0xB07A4F), Color::Hex(0x6E4528), kLine);
    p.Outlined(P::RoundBox({0.5f, 0.3f}, {0.42f, 0.06f}, 0.05f), P::kAll, Color::Hex(0xFFFFFF), Color::Hex(0xB9B0D8), kLine);
    // The pillow and his head on it.
    p.Outlined(P::Ellipse({0.3f, 0.42f}, {0.17f, 0.08f}), P::kAll, Color::Hex(0xFFF6FB), Color::Hex(0xC8B8D8), kLine);
    p.Outlined(P::Circle({0.2f, 0.6f}, 0.06f), P::kAll, P::Ball(fur, {0.2f, 0.6f}, 0.06f), Rim(fur), kLine);
    p.Outlined(P::Circle({0.42f, 0.62f}, 0.06f), P::kAll, P::Ball(fur, {0.42f, 0.62f}, 0.06f), Rim(fur), kLine);
    // The head follows the ears so that it hides their lower parts; the muzzle and the face come
    // after it.
    p.Outlined(P::Ellipse({0.31f, 0.5f}, {0.15f, 0.13f}), P::kAll, P::Ball(fur, {0.31f, 0.5f}, 0.15f, 0.3f), Rim(fur), kLine);
    p.Fill(P::Circle({0.2f, 0.6f}, 0.03f), P::kAll, cream);
    p.Fill(P::Circle({0.42f, 0.62f}, 0.03f), P::kAll, cream);
    p.Outlined(P::Ellipse({0.31f, 0.45f}, {0.07f, 0.05f}), P::kAll, cream, Rim(cream), kLine * 0.7f);
    p.Fill(P::Ellipse({0.31f, 0.48f}, {0.025f, 0.018f}), P::kAll, Color::Hex(0x4A2A1A));
    // Closed eyes: two soft arcs.
    for (float ex : {0.25f, 0.37f})
      p.Fill(P::Intersect(P::Ring({ex, 0.55f}, 0.028f, 0.01f), [](Vec2 q) { return q.y - 0.55f; }), P::kAll, Color::Hex(0x4A2A1A));
    p.Fill(P::Ellipse({0.22f, 0.5f}, {0.025f, 0.015f}), P::kAll, Color(1, 0.5f, 0.6f, 0.5f));
    p.Fill(P::Ellipse({0.4f, 0.5f}, {0.025f, 0.015f}), P::kAll, Color(1, 0.5f, 0.6f, 0.5f));
    // The blanket over him, with stars.
    auto cover = P::Union(P::RoundBox({0.62f, 0.36f}, {0.32f, 0.1f}, 0.09f), P::Ellipse({0.64f, 0.42f}, {0.3f, 0.1f}));
    // The gradient's ends match the blanket's highest and lowest points: 0.42 + 0.1 = 0.52 and
    // 0.36 - 0.1 = 0.26.
    p.Outlined(cover, P::kAll, P::VerticalGradient(Lighter(blanket, 0.2f), blanket, 0.52f, 0.26f), Rim(blanket), kLine);
    for (int i = 0; i < 6; ++i) {
      // Odd stars sit 0.07 higher, which gives a zigzag; even those end below the white fold,
      // which starts at y 0.45.
      Vec2 s{0.4f + i * 0.085f, 0.35f + ((i % 2) ? 0.07f : 0)};
      p.Fill(P::Circle(s, 0.012f), P::BoxOf(s, {0.02f, 0.02f}), Color::Hex(0xFFF3B0));
    }
    p.Fill(P::RoundBox({0.62f, 0.47f}, {0.3f, 0.02f}, 0.02f), P::kAll, Color::Hex(0xFFFFFF));
    return p.Make();
  });
}

pk::TexturePtr Fish(int variant) {
  return PaintLater(128, 64, pk::TextureWrap::Clamp, [variant] {
    Painter p(128, 64);
    const Color bodies[] = {Color::Hex(0xFF9F43), Color::Hex(0x4FC3F7), Color::Hex(0xFF6FA8), Color::Hex(0x9CE37D)};
    Color c = bodies[variant % 4];
    // The fish faces left (-x); the game flips it to face the way it swims.
    auto tail = P::Polygon({{0.72f, 0.5f}, {0.97f, 0.85f}, {0.97f, 0.15f}});
    // The tail and the fin are painted before the body, which hides their joins: the tail's point
    // at x 0.72 lies inside the body, whose edge is at 0.79.
    p.Outlined(tail, P::kAll, Darker(c, 0.1f), Rim(c), 0.02f);
    p.Outlined(P::Polygon({{0.4f, 0.72f}, {0.6f, 0.72f}, {0.5f, 0.95f}}), P::kAll, Darker(c, 0.1f), Rim(c), 0.02f);
    p.Outlined(P::Ellipse({0.45f, 0.5f}, {0.34f, 0.3f}), P::kAll, P::Ball(c, {0.45f, 0.5f}, 0.34f, 0.35f), Rim(c), 0.02f);
    // The stripes are cut by an ellipse 0.02 smaller than the body each way, so they stop short of
    // its outline.
    for (int i = 0; i < 2; ++i)
      p.Fill(P::Intersect(P::Ring({0.45f + i * 0.12f, 0.5f}, 0.2f, 0.035f), P::Ellipse({0.45f, 0.5f}, {0.32f, 0.28f})), P::kAll,
             Color(1, 1, 1, 0.55f));
    p.Fill(P::Circle({0.24f, 0.58f}, 0.05f), P::kAll, Color::Hex(0xFFFFFF));
    p.Fill(P::Circle({0.23f, 0.58f}, 0.028f), P::kAll, Color::Hex(0x2B2B3A));
    // The half-plane leaves half of the ring as the mouth. Its sign is the reverse of the one for
    // the eyes in SleepingPufkin, so the opposite half remains.
    p.Fill(P::Intersect(P::Ring({0.17f, 0.44f}, 0.04f, 0.012f), [](Vec2 q) { return 0.44f - q.y; }), P::kAll, Rim(c));
    return p.Make();
  });
}

pk::TexturePtr Sparkle() {
  return PaintLater(64, 64, pk::TextureWrap::Clamp, [] {
    Painter p(64, 64);
    auto star = P::Union(P::Polygon({{0.5f, 0.98f}, {0.58f, 0.5f}, {0.5f, 0.02f}, {0.42f, 0.5f}}),
                         P::Polygon({{0.02f, 0.5f}, {0.5f, 0.58f}, {0.98f, 0.5f}, {0.5f, 0.42f}}));
    // The halo lies under the star and fades evenly, from 0.6 in the middle through 0.3 halfway
    // out to nothing at its edge.
    p.Fill(P::Circle({0.5f, 0.5f}, 0.3f), P::kAll, [](Vec2 q) {
      float dx = q.x - 0.5f, dy = q.y - 0.5f, r = std::sqrt(dx * dx + dy * dy) / 0.3f;
      return Color(1, 0.9f, 0.95f, 0.6f * (1 - r));
    });
    // The union makes the two slivers one shape, so the slightly transparent white is laid only
    // once where they cross.
    p.Fill(star, P::kAll, Color(1, 1, 1, 0.95f));
    return p.Make();
  });
}

}  // namespace pufkin::care_pictures
