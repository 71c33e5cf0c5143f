/*
 * Paints the minigames' pictures in code, as layers of simple shapes on a pixel buffer. A picture
 * function fills a Paint from back to front, since later shapes cover earlier ones, and Done turns
 * the buffer into a texture. All but the lollipops go through Once, which caches a deferred
 * texture and runs the painting later; Lollipop paints at its first call and keeps one texture for
 * each kind. Shapes are described by distance functions, which Shape samples for each pixel and
 * Over blends in.
 */
#include "game/minigames/game_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace pufkin::game_art {

namespace {

using pk::Color;

// A small painter: shapes with soft (one pixel) edges composited over each other, y down.
class Paint {
 public:
  // Starts fully transparent, so whatever no shape covers stays see-through in the sprite.
  Paint(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w * h), Color(0, 0, 0, 0)) {}

  // Fills where `sdf` (signed distance in pixels, negative inside) says, in colour c.
  void Shape(const std::function<float(float, float)>& sdf, Color c, float x0, float y0, float x1, float y1) {
    // Only the given box, widened by two pixels for the soft edge, is visited. It is clipped to
    // the picture, so shapes may hang over the border, but a box smaller than the shape would cut
    // it off.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 2), iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 2);
    const int ix1 = std::min(w_ - 1, static_cast<int>(std::ceil(x1)) + 2), iy1 = std::min(h_ - 1, static_cast<int>(std::ceil(y1)) + 2);
    for (int y = iy0; y <= iy1; ++y)
      for (int x = ix0; x <= ix1; ++x) {
        // Samples at the pixel's centre, hence the half.
        const float d = sdf(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        // Turns distance into coverage across one pixel: -0.5 or less is full, 0 on the outline is
        // half, 0.5 or more is nothing.
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover > 0) Over(x, y, c, cover);
      }
  }
  void Ellipse(float cx, float cy, float rx, float ry, Color c, float angleDeg = 0) {
    // The point is turned into the ellipse's own axes and divided by the radii, so k is 1 on the
    // outline. With y down, a positive angle turns the shape clockwise. Both radii must be above
    // zero.
    const float a = angleDeg * 3.14159265f / 180, ca = std::cos(a), sa = std::sin(a);
    // The larger radius bounds the shape at any angle.
    const float r = std::max(rx, ry);
    Shape(
        [=](float x, float y) {
          const float dx = x - cx, dy = y - cy;
          const float u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
          const float k = std::sqrt(u * u + v * v);
          // Exact for a circle, only an estimate for an ellipse: with radii 20 and 10, one pixel
          // past the long end gives 0.5 instead of 1, so long ends look a little softer.
          return (k - 1) * std::min(rx, ry);
        },
        c, cx - r, cy - r, cx + r, cy + r);
  }
  void Circle(float cx, float cy, float r, Color c) { Ellipse(cx, cy, r, r, c); }
  void Ring(float cx, float cy, float r, float width, Color c) {
    // r is the middle of the band: radius 44 with width 8 covers 40 to 48.
    Shape([=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f; }, c, cx - r - width,
          cy - r - width, cx + r + width, cy + r + width);
  }
  // A line with round caps.
  void Line(float ax, float ay, float bx, float by, float width, Color c) {
    Shape(
        [=](float x, float y) {
          const float vx = bx - ax, vy = by - ay, wx = x - ax, wy = y - ay;
          // t is the nearest place along the segment, held between its ends, which is what rounds
          // the caps. The tiny minimum avoids dividing by zero, so a line of no length becomes a
          // dot.
          const float t = std::clamp((wx * vx + wy * vy) / std::max(1e-6f, vx * vx + vy * vy), 0.0f, 1.0f);
          return std::hypot(wx - vx * t, wy - vy * t) - width * 0.5f;
        },
        c, std::min(ax, bx) - width, std::min(ay, by) - width, std::max(ax, bx) + width, std::max(ay, by) + width);
  }
  void RoundRect(float x0, float y0, float x1, float y1, float r, Color c) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    Shape(
        [=](float x, float y) {
          const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
          return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
        },
        c, x0, y0, x1, y1);
  }
  // A star with `points` tips.
  void Star(float cx, float cy, float outer, float inner, int points, Color c, float turnDeg = -90) {
    std::vector<std::pair<float, float>> poly;
    // Corners alternate between outer and inner radius, 180 / points degrees apart: 36 degrees for
    // five tips. The default turn of -90 puts the first tip at the top, because y points down.
    for (int i = 0; i < points * 2; ++i) {
      const float r = i % 2 ? inner : outer;
      const float a = (turnDeg + 180.0f * static_cast<float>(i) / static_cast<float>(points)) * 3.14159265f / 180;
      poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    Polygon(poly, c);
  }
  void Polygon(const std::vector<std::pair<float, float>>& p, Color c) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (auto [x, y] : p) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    // Capturing the corner list by reference is fine because Shape finishes with the function
    // before it returns.
    Shape(
        [&p](float x, float y) {
          float d = 1e9f;
          bool inside = false;
          // j trails i by one and starts at the last corner, which closes the outline.
          for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            auto [xi, yi] = p[i];
            auto [xj, yj] = p[j];
            const float vx = xj - xi, vy = yj - yi, wx = x - xi, wy = y - yi;
            const float t = std::clamp((wx * vx + wy * vy) / std::max(1e-6f, vx * vx + vy * vy), 0.0f, 1.0f);
            d = std::min(d, std::hypot(wx - vx * t, wy - vy * t));
            // Counts edges crossed by a ray going right from the point; an odd count means inside.
            // The first test also rules out level edges, so yj - yi cannot be zero in the
            // division.
            if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) inside = !inside;
          }
          return inside ? -d : d;
        },
        c, x0, y0, x1, y1);
  }
  // Per pixel, for backgrounds.
  void Each(const std::function<Color(int, int)>& f) {
    // Replaces pixels outright, alpha included, so it must run before any shape that should stay
    // visible.
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) px_[static_cast<size_t>(y * w_ + x)] = f(x, y);
  }
  void Over(int x, int y, Color c, float cover) {
    // No bounds check here: x and y must already lie inside the picture, as Shape ensures by
    // clipping.
    Color& d = px_[static_cast<size_t>(y * w_ + x)];
    const float a = c.a * cover;
    // Blends with colours not multiplied by alpha, which is why the sums are divided by outA:
    // half-covering white over solid black gives 0.5 grey with alpha 1. Where both are transparent
    // there is nothing to divide by, so the pixel is left alone.
    const float outA = a + d.a * (1 - a);
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
  }
  pk::TexturePtr Done(pk::TextureWrap wrap = pk::TextureWrap::Clamp) const {
    std::vector<uint8_t> rgba(px_.size() * 4);
    // Clamps first, then rounds to the nearest byte: 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    for (size_t i = 0; i < px_.size(); ++i) {
      rgba[i * 4] = byte(px_[i].r);
      rgba[i * 4 + 1] = byte(px_[i].g);
      rgba[i * 4 + 2] = byte(px_[i].b);
      rgba[i * 4 + 3] = byte(px_[i].a);
    }
    return pk::Texture::FromPixels(w_, h_, std::move(rgba), wrap);
  }

 private:
  int w_, h_;
  std::vector<Color> px_;
};

Color Hex(uint32_t rgb, float a = 1) {
  Color c = Color::Hex(rgb);
  c.a = a;
  return c;
}

// Brumka on a 128-pixel square, centred at (cx, cy), scaled by s (1 = fills the square).
void DrawBrumka(Paint& p, float cx, float cy, float s) {
  const Color fur = Hex(0xD9A066), furDark = Hex(0xB87A45), belly = Hex(0xFFE6C4), pink = Hex(0xFF9DB0);
  const Color ink = Hex(0x3B2A2F), white = Hex(0xFFFFFF);
  // X and Y map offsets from his centre to picture pixels. Radii do not pass through them and need
  // their own factor s.
  auto X = [&](float v) { return cx + v * s; };
  auto Y = [&](float v) { return cy + v * s; };
  // outline by a slightly larger dark body first
  p.Circle(X(-34), Y(-36), 17 * s, furDark);
  p.Circle(X(34), Y(-36), 17 * s, furDark);
  p.Circle(X(-34), Y(-36), 9 * s, pink);
  p.Circle(X(34), Y(-36), 9 * s, pink);
  // The fur on top is smaller and one unit higher, so the dark rim is 2 units thick above his
  // head, 3 at the sides and 4 below.
  p.Ellipse(X(0), Y(4), 52 * s, 50 * s, furDark);
  p.Ellipse(X(0), Y(3), 49 * s, 47 * s, fur);
  p.Ellipse(X(0), Y(22), 30 * s, 24 * s, belly);
  // eyes: big, dark, with two highlights
  for (float side : {-1.0f, 1.0f}) {
    p.Ellipse(X(side * 19), Y(-4), 11 * s, 13 * s, ink);
    // The highlight offsets are not mirrored by `side`, so the light falls from the same direction
    // in both eyes.
    p.Circle(X(side * 19 + 4), Y(-9), 4.2f * s, white);
    p.Circle(X(side * 19 - 3), Y(0), 2 * s, white);
    p.Ellipse(X(side * 33), Y(12), 8 * s, 5 * s, Hex(0xFF8FA6, 0.65f));
  }
  // nose and mouth
  p.Ellipse(X(0), Y(9), 5 * s, 3.6f * s, Hex(0xE26A7E));
  p.Line(X(0), Y(12), X(-5), Y(17), 2.4f * s, ink);
  p.Line(X(0), Y(12), X(5), Y(17), 2.4f * s, ink);
  // paws
  p.Ellipse(X(-17), Y(42), 9 * s, 6 * s, furDark);
  p.Ellipse(X(17), Y(42), 9 * s, 6 * s, furDark);
  // a tuft on top
  p.Ellipse(X(-4), Y(-46), 5 * s, 9 * s, furDark, -20);
  p.Ellipse(X(5), Y(-47), 4 * s, 8 * s, furDark, 20);
}

// One picture for the whole run, `w` x `h`, painted off the main thread once the room's first
// frames are on screen (or when a game first draws it, if that is sooner): the start does not wait
// for games nobody has opened yet. Each instantiation keeps its own picture.
template <class F>
pk::TexturePtr Once(int w, int h, pk::TextureWrap wrap, F make) {
  // A lambda has a type of its own, so each picture function gets a separate static here. It is
  // set on the first call, and later calls ignore their arguments and return the same texture.
  static pk::TexturePtr t = [&] {
    // `make` is copied because it runs after this call has returned, possibly on another thread,
    // so a painter should touch only its own data. Only the pixels of its result are used: w and h
    // must match its Paint, and the wrap comes from here.
    auto texture = pk::Texture::Deferred(w, h, [make] { return make()->pixels(); }, wrap, true);
    pk::Texture::PaintInBackground(texture);
    return texture;
  }();
  return t;
}

}  // namespace

pk::TexturePtr Brumka() {
  return Once(128, 128, pk::TextureWrap::Clamp, [] {
    Paint p(128, 128);
    // At scale 1.1 his body ends at 68 + 54 * 1.1 = 127.4, just inside the 128 pixels; a larger
    // scale or lower centre would cut him off.
    DrawBrumka(p, 64, 68, 1.1f);
    return p.Done();
  });
}

pk::TexturePtr BrumkaShip() {
  return Once(160, 160, pk::TextureWrap::Clamp, [] {
    Paint p(160, 160);
    // the dome behind him, then Brumka, then the saucer over his lower half
    p.Ellipse(80, 70, 50, 52, Hex(0xBFE6FF, 0.55f));
    DrawBrumka(p, 80, 74, 0.78f);
    // A faint second layer of glass over him, so he looks inside the dome and not in front of it.
    p.Ellipse(80, 66, 48, 50, Hex(0xFFFFFF, 0.16f));
    p.Ellipse(62, 40, 9, 14, Hex(0xFFFFFF, 0.55f), 30);
    p.Ellipse(80, 118, 76, 22, Hex(0x5A6BC8));
    p.Ellipse(80, 112, 72, 18, Hex(0x8FA2FF));
    p.Ellipse(80, 106, 52, 8, Hex(0xC7D2FF));
    // Five lamps 26 pixels apart, at x 28 to 132, alternating between two colours.
    for (int i = 0; i < 5; ++i) p.Circle(28 + 26.0f * static_cast<float>(i), 120, 5, Hex(i % 2 ? 0xFFE27A : 0xFF8FA6));
    p.Ellipse(80, 140, 30, 8, Hex(0xFFB938, 0.9f));
    p.Ellipse(80, 146, 18, 10, Hex(0xFFF1A8, 0.9f));
    return p.Done();
  });
}

pk::TexturePtr Asteroid() {
  return Once(96, 96, pk::TextureWrap::Clamp, [] {
    Paint p(96, 96);
    std::vector<std::pair<float, float>> rock;
    for (int i = 0; i < 11; ++i) {
      const float a = static_cast<float>(i) / 11 * 6.2831853f;
      // The radius swings between 35 and 45 by the corner's index, not by chance, so the lumps
      // come out the same each time.
      const float r = 40 + 5 * std::sin(static_cast<float>(i) * 2.7f);
      rock.push_back({48 + r * std::cos(a), 48 + r * std::sin(a)});
    }
    p.Polygon(rock, Hex(0x5C5470));
    // Shrinks the outline to 0.9 and shifts it two pixels up and left. The dark rock below then
    // shows as a shaded edge: where the radius is 40, about 6 pixels on the right but 2 on the
    // left.
    for (auto& v : rock) v = {48 + (v.first - 48) * 0.9f - 2, 48 + (v.second - 48) * 0.9f - 2};
    p.Polygon(rock, Hex(0x9C93B5));
    p.Circle(36, 40, 9, Hex(0x7D7596));
    p.Circle(60, 58, 12, Hex(0x7D7596));
    p.Circle(58, 30, 6, Hex(0x7D7596));
    p.Circle(33, 37, 3, Hex(0xC3BCD8));
    return p.Done();
  });
}

pk::TexturePtr Comet() {
  return Once(96, 128, pk::TextureWrap::Clamp, [] {
    Paint p(96, 128);
    // The tail narrows towards the head: the first puff sits at y 30 and is 28 wide to each side,
    // the last at about y 63 and only 9. Being half transparent, they deepen where they overlap.
    for (int i = 0; i < 6; ++i) {
      const float t = static_cast<float>(i) / 6;
      p.Ellipse(48, 30 + 40 * t, 28 * (1 - t * 0.8f), 26 * (1 - t * 0.7f), Hex(i % 2 ? 0xFFB938 : 0xFF7A4C, 0.5f));
    }
    p.Circle(48, 88, 24, Hex(0xFF7A4C));
    p.Circle(48, 88, 18, Hex(0x8A5A58));
    p.Circle(42, 82, 5, Hex(0xB68382));
    return p.Done();
  });
}

pk::TexturePtr BonusStar() {
  return Once(96, 96, pk::TextureWrap::Clamp, [] {
    Paint p(96, 96);
    p.Circle(48, 48, 44, Hex(0xFFF1A8, 0.35f));
    p.Star(48, 50, 40, 18, 5, Hex(0xE39B1E));
    p.Star(48, 49, 35, 15, 5, Hex(0xFFD23F));
    p.Circle(40, 40, 5, Hex(0xFFFFFF, 0.8f));
    return p.Done();
  });
}

pk::TexturePtr Blast() {
  return Once(128, 128, pk::TextureWrap::Clamp, [] {
    Paint p(128, 128);
    p.Star(64, 64, 62, 34, 9, Hex(0xFF6A3D));
    // Nine tips stand 40 degrees apart, so starting 20 degrees later puts the inner tips between
    // the outer ones.
    p.Star(64, 64, 48, 26, 9, Hex(0xFFB938), -70);
    p.Circle(64, 64, 22, Hex(0xFFF4B0));
    return p.Done();
  });
}

pk::TexturePtr SpaceTile() {
  return Once(256, 256, pk::TextureWrap::Repeat, [] {
    Paint p(256, 256);
    p.Each([](int x, int y) {
      // Round the tile both ways: the sky scrolls and repeats across the screen.
      const float t = 0.5f - 0.5f * std::cos(static_cast<float>(y) / 256 * 6.2831853f);
      // One whole wave across and two down, so opposite edges meet without a seam.
      const float wave = 0.04f * std::sin(static_cast<float>(x) / 256 * 6.2831853f) * std::sin(static_cast<float>(y) / 256 * 12.566371f);
      return Color(0.10f + 0.06f * t + wave, 0.08f + 0.03f * t, 0.24f + 0.12f * t + wave, 1);
    });
    // A fixed seed gives the same stars on each run. The unsigned arithmetic wraps around by
    // definition, which the generator relies on.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      // Keeps the upper 24 bits and divides by 2 to the 24th, so the result is at least 0 and
      // always below 1.
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 70; ++i) {
      const float x = rnd() * 256, y = rnd() * 256, r = 0.6f + rnd() * 1.6f;
      p.Circle(x, y, r, Color(1, 1, 0.9f + 0.1f * rnd(), 0.5f + 0.5f * rnd()));
    }
    p.Circle(60, 180, 18, Hex(0xA98BF0, 0.5f));
    p.Circle(200, 60, 10, Hex(0xFF9DBA, 0.45f));
    return p.Done(pk::TextureWrap::Repeat);
  });
}

pk::TexturePtr Lollipop(int kind) {
  // Once would keep a single picture for the one lambda here, so the three kinds have their own
  // cache. It fills without a lock, so calls belong on one thread.
  static pk::TexturePtr t[3];
  // Out-of-range kinds fall back to the nearest one: -1 gives 0, 7 gives 2.
  const int k = std::clamp(kind, 0, 2);
  if (t[k]) return t[k];
  const uint32_t colours[3][2] = {{0xFF6F91, 0xFFFFFF}, {0x6FCBFF, 0xFFF1A8}, {0x8AE6A8, 0xFFFFFF}};
  Paint p(96, 96);
  p.Circle(48, 48, 42, Hex(colours[k][0]));
  // a swirl of dots winding in
  for (int i = 0; i < 60; ++i) {
    // Sixty steps of 0.32 radians make about three turns, while the radius falls from 38 to 2.6
    // and the dots shrink from 4.5 to about 2.1.
    const float a = static_cast<float>(i) * 0.32f, r = 38 - static_cast<float>(i) * 0.6f;
    p.Circle(48 + r * std::cos(a), 48 + r * std::sin(a), 4.5f - static_cast<float>(i) * 0.04f, Hex(colours[k][1]));
  }
  p.Ring(48, 48, 42, 3, Hex(0x000000, 0.15f));
  p.Ellipse(34, 30, 8, 5, Hex(0xFFFFFF, 0.7f), -35);
  t[k] = p.Done();
  return t[k];
}

pk::TexturePtr Coin() {
  return Once(64, 64, pk::TextureWrap::Clamp, [] {
    Paint p(64, 64);
    p.Circle(32, 32, 30, Hex(0xD98E1E));
    // Smaller and one pixel higher than the dark disc, which leaves a rim of 3 pixels above and 5
    // below.
    p.Circle(32, 31, 26, Hex(0xFFC233));
    p.Ring(32, 31, 19, 3, Hex(0xFFE28A));
    p.Star(32, 32, 11, 5, 5, Hex(0xFFF1A8));
    return p.Done();
  });
}

pk::TexturePtr Apple() {
  return Once(96, 96, pk::TextureWrap::Clamp, [] {
    Paint p(96, 96);
    p.Line(48, 22, 52, 8, 5, Hex(0x7A4A2A));
    p.Ellipse(62, 14, 12, 6, Hex(0x5DBE6A), -25);
    // Both dark halves come before both bright ones; drawn half by half, the second dark circle
    // would leave a seam across the first bright one.
    p.Circle(36, 54, 30, Hex(0xC9302C));
    p.Circle(60, 54, 30, Hex(0xC9302C));
    p.Circle(36, 52, 27, Hex(0xF2453D));
    p.Circle(60, 52, 27, Hex(0xF2453D));
    p.Ellipse(32, 42, 8, 12, Hex(0xFFFFFF, 0.55f), 20);
    return p.Done();
  });
}

pk::TexturePtr Sight() {
  return Once(128, 128, pk::TextureWrap::Clamp, [] {
    Paint p(128, 128);
    p.Ring(64, 64, 44, 8, Hex(0xFFFFFF, 0.85f));
    // The narrower red band leaves 1.5 pixels of white showing on each side, so the sight stands
    // out on any background; the arms below use the same widths.
    p.Ring(64, 64, 44, 5, Hex(0xE8334A));
    // The arms cross the ring and stop 24 pixels short of the centre, leaving the middle open
    // around the dot.
    for (auto [ax, ay, bx, by] : {std::array<float, 4>{64, 6, 64, 40}, {64, 88, 64, 122}, {6, 64, 40, 64}, {88, 64, 122, 64}}) {
      p.Line(ax, ay, bx, by, 8, Hex(0xFFFFFF, 0.85f));
      p.Line(ax, ay, bx, by, 5, Hex(0xE8334A));
    }
    p.Circle(64, 64, 5, Hex(0xE8334A));
    return p.Done();
  });
}

pk::TexturePtr Target() {
  return Once(256, 256, pk::TextureWrap::Clamp, [] {
    Paint p(256, 256);
    const uint32_t rings[] = {0xE9C27A, 0xFFFFFF, 0xF2677A, 0xFFFFFF, 0x6D8BF5, 0xFFFFFF};
    p.Circle(128, 128, 124, Hex(0x9C6840));
    // Largest first, with radii 116, 97, 78, 59, 40 and 21, so each disc leaves a band 19 pixels
    // wide of the one before.
    for (int i = 0; i < 6; ++i) p.Circle(128, 128, 116.0f - 19.0f * static_cast<float>(i), Hex(rings[i]));
    return p.Done();
  });
}

pk::TexturePtr Burrow() {
  return Once(160, 96, pk::TextureWrap::Clamp, [] {
    Paint p(160, 96);
    p.Ellipse(80, 56, 76, 36, Hex(0x9C6840));
    p.Ellipse(80, 54, 70, 30, Hex(0xB98454));
    p.Ellipse(80, 56, 56, 22, Hex(0x3B2420));
    // Sits 4 pixels lower than the hole around it, so 12 pixels of the far wall show but only 4 of
    // the near one, which gives depth.
    p.Ellipse(80, 60, 46, 14, Hex(0x24140F));
    return p.Done();
  });
}

pk::TexturePtr Grass() {
  return Once(256, 256, pk::TextureWrap::Repeat, [] {
    Paint p(256, 256);
    p.Each([](int x, int y) {
      // The factors are close to whole waves over 256 pixels (about 4 across, 2 and 8 down), so
      // the shading meets at the tile's edges.
      const float n = 0.03f * std::sin(static_cast<float>(x) * 0.098f + std::sin(static_cast<float>(y) * 0.049f) * 2) +
                      0.02f * std::sin(static_cast<float>(y) * 0.196f);
      return Color(0.52f + n, 0.80f + n, 0.45f + n, 1);
    });
    uint32_t seed = 99;
    auto rnd = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i) {
      const float x = rnd() * 240 + 8, y = rnd() * 240 + 8;
      p.Line(x, y, x - 3, y - 9, 2.5f, Hex(0x4FA55E, 0.8f));
      p.Line(x + 3, y, x + 5, y - 8, 2.5f, Hex(0x4FA55E, 0.8f));
    }
    for (int i = 0; i < 10; ++i) {
      // Centres stay between 12 and 244 and petals reach 7 pixels out, so no flower is cut by the
      // tile's edge.
      const float x = rnd() * 232 + 12, y = rnd() * 232 + 12;
      const uint32_t petal = i % 2 ? 0xFFFFFF : 0xFFE27A;
      for (int k = 0; k < 5; ++k) {
        // A fifth of a full turn in radians, one step for each petal.
        const float a = static_cast<float>(k) * 1.2566f;
        p.Circle(x + 4 * std::cos(a), y + 4 * std::sin(a), 3, Hex(petal));
      }
      p.Circle(x, y, 2.2f, Hex(0xF2A33A));
    }
    return p.Done(pk::TextureWrap::Repeat);
  });
}

pk::TexturePtr Sky() {
  return Once(128, 224, pk::TextureWrap::Clamp, [] {
    Paint p(128, 224);
    p.Each([](int, int y) {
      // Divides by 223, the last row, so t reaches exactly 1 at the bottom, where the blue has
      // turned to a pale cream.
      const float t = static_cast<float>(y) / 223;
      return Color(0.62f + 0.37f * t, 0.84f + 0.12f * t, 1.0f - 0.12f * t, 1);
    });
    // Each three neighbouring circles overlap into one cloud.
    for (auto [x, y, r] : {std::array<float, 3>{24, 30, 11}, {40, 26, 14}, {58, 31, 10}, {92, 62, 9}, {106, 58, 12},
                          {120, 63, 8}, {14, 150, 8}, {28, 146, 11}, {42, 151, 8}})
      p.Circle(x, y, r, Color(1, 1, 1, 0.85f));
    return p.Done();
  });
}

pk::TexturePtr Field() {
  return Once(256, 256, pk::TextureWrap::Clamp, [] {
    Paint p(256, 256);
    p.Each([](int x, int y) {
      // Integer division groups pixels into squares of 32, giving a board of 8 by 8; the parity of
      // column plus row picks the shade.
      const bool light = ((x / 32) + (y / 32)) % 2 == 0;
      return light ? Color::Hex(0xFFE9B8) : Color::Hex(0xFFDFA0);
    });
    p.Ring(128, 128, 0, 0, Hex(0, 0));
    return p.Done();
  });
}

pk::TexturePtr SoftDot() {
  return Once(64, 64, pk::TextureWrap::Clamp, [] {
    Paint p(64, 64);
    p.Each([](int x, int y) {
      // 31.5 is the midpoint between pixel 0 and pixel 63, which keeps the dot symmetric.
      const float d = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) / 32;
      const float a = std::clamp(1 - d, 0.0f, 1.0f);
      // Squaring makes the glow fade faster away from the middle: halfway out, alpha is 0.25. The
      // colour stays white even where it is transparent, so filtering brings in no dark fringe.
      return Color(1, 1, 1, a * a);
    });
    return p.Done();
  });
}

pk::TexturePtr Dot() {
  return Once(64, 64, pk::TextureWrap::Clamp, [] {
    Paint p(64, 64);
    // The radius of 29 leaves 3 clear pixels on each side, so the soft edge is not cut off.
    p.Circle(32, 32, 29, Color::White());
    return p.Done();
  });
}

pk::Sprite SpriteOf(const pk::TexturePtr& texture) {
  // Only the texture is set; the sprite's other fields keep their defaults.
  pk::Sprite s;
  s.texture = texture;
  return s;
}

}  // namespace pufkin::game_art
