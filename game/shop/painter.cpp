/*
 * Paints shapes into a float RGBA buffer. A shape is a function giving the signed distance from a
 * point to its edge; Fill samples it at pixel centres, turns the distance into coverage, asks a
 * shade for the colour and hands both to Blend, which lays them over what is there. Later calls
 * therefore cover earlier ones, and shadows belong before the things standing on them. Make
 * finally converts the buffer to bytes, while PaintLater puts off a whole painting job.
 */
#include "game/shop/painter.h"

#include <algorithm>
#include <cmath>

namespace pufkin {

using pk::Color;
using pk::Vec2;

namespace {
float Len(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

// k runs from 0 (unchanged) to 1 (black, or white for Lighter), and alpha is kept. Lighter on a
// channel of 0.6 with k 0.5 gives 0.8.
Color Darker(Color c, float k) { return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a}; }
Color Lighter(Color c, float k) { return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a}; }

// A height of 0 or less makes the picture square. The buffer starts fully transparent.
Painter::Painter(int width, int height) : w_(width), h_(height > 0 ? height : width) {
  px_.assign(static_cast<size_t>(w_) * h_ * 4, 0.0f);
}

// Source-over blending with straight alpha. Dividing by outA keeps the colour undimmed:
// half-covered red on an empty pixel stays pure red with alpha 0.5. Coordinates are not checked
// here; Fill clamps them.
void Painter::Blend(int x, int y, Color c, float coverage) {
  float a = Clamp01(c.a * coverage);
  if (a <= 0) return;
  float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
  float outA = a + p[3] * (1 - a);
  if (outA <= 0) return;
  for (int i = 0; i < 3; ++i) {
    float src = i == 0 ? c.r : (i == 1 ? c.g : c.b);
    p[i] = (src * a + p[i] * p[3] * (1 - a)) / outA;
  }
  // Written last, since the colour loop still needs the old alpha.
  p[3] = outA;
}

void Painter::Fill(const Sdf& sdf, pk::Rect box, const Shade& shade) {
  const float pixel = 1.0f / static_cast<float>(std::min(w_, h_));
  int x0 = std::max(0, static_cast<int>(std::floor(box.x * w_)));
  int x1 = std::min(w_ - 1, static_cast<int>(std::ceil((box.x + box.w) * w_)));
  int y0 = std::max(0, static_cast<int>(std::floor(box.y * h_)));
  int y1 = std::min(h_ - 1, static_cast<int>(std::ceil((box.y + box.h) * h_)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      Vec2 p{(x + 0.5f) / w_, (y + 0.5f) / h_};
      float d = sdf(p);
      // Coverage ramps over one pixel centred on the edge: 0.5 at distance 0, full half a pixel
      // inside, none half a pixel outside.
      float cov = Clamp01(0.5f - d / pixel);
      if (cov <= 0) continue;
      Blend(x, y, shade(p), cov);
    }
}

void Painter::Fill(const Sdf& sdf, pk::Rect box, Color color) {
  Fill(sdf, box, [color](Vec2) { return color; });
}

// The rim is a complete grown shape under the body, not a hollow band, so no gap can open between
// them. A translucent body lets the rim colour through.
void Painter::Outlined(const Sdf& sdf, pk::Rect box, const Shade& shade, Color rim, float outline) {
  pk::Rect grown{box.x - outline, box.y - outline, box.w + 2 * outline, box.h + 2 * outline};
  Fill(Grow(sdf, outline), grown, rim);
  Fill(sdf, box, shade);
}

// Exact for a circle. Otherwise the smaller radius sets the scale, so the value is a true distance
// along the short axis and an underestimate along the long one. Both radii must be above zero.
Painter::Sdf Painter::Ellipse(Vec2 c, Vec2 r) {
  return [c, r](Vec2 p) {
    Vec2 q{(p.x - c.x) / r.x, (p.y - c.y) / r.y};
    return (Len(q) - 1) * std::min(r.x, r.y);
  };
}

Painter::Sdf Painter::RoundBox(Vec2 c, Vec2 half, float radius) {
  return [c, half, radius](Vec2 p) {
    Vec2 q{std::fabs(p.x - c.x) - half.x + radius, std::fabs(p.y - c.y) - half.y + radius};
    Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return Len(outside) + std::min(std::max(q.x, q.y), 0.0f) - radius;
  };
}

Painter::Sdf Painter::Capsule(Vec2 a, Vec2 b, float radius) {
  return [a, b, radius](Vec2 p) {
    Vec2 pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
    float denom = ba.x * ba.x + ba.y * ba.y;
    // The nearest point of the segment, held between its ends to give round caps. When a equals b
    // this becomes a circle.
    float h = denom > 0 ? Clamp01((pa.x * ba.x + pa.y * ba.y) / denom) : 0;
    return Len({pa.x - ba.x * h, pa.y - ba.y * h}) - radius;
  };
}

Painter::Sdf Painter::Polygon(std::vector<Vec2> pts) {
  // Counter-clockwise, so every edge's outward normal is on its right.
  float area = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Vec2& a = pts[i];
    const Vec2& b = pts[(i + 1) % pts.size()];
    area += a.x * b.y - b.x * a.y;
  }
  if (area < 0) std::reverse(pts.begin(), pts.end());
  // Inside means behind every edge, so the largest edge distance decides; this is why the points
  // must form a convex outline.
  return [pts](Vec2 p) {
    float d = -1e9f;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Vec2& a = pts[i];
      const Vec2& b = pts[(i + 1) % pts.size()];
      Vec2 e{b.x - a.x, b.y - a.y};
      float l = Len(e);
      if (l <= 0) continue;
      Vec2 n{e.y / l, -e.x / l};
      d = std::max(d, (p.x - a.x) * n.x + (p.y - a.y) * n.y);
    }
    return d;
  };
}

// The band straddles the radius: 0.3 with thickness 0.04 covers 0.28 to 0.32.
Painter::Sdf Painter::Ring(Vec2 c, float radius, float thickness) {
  return [c, radius, thickness](Vec2 p) { return std::fabs(Len({p.x - c.x, p.y - c.y}) - radius) - thickness * 0.5f; };
}

Painter::Sdf Painter::Union(Sdf a, Sdf b) {
  return [a, b](Vec2 p) { return std::min(a(p), b(p)); };
}
Painter::Sdf Painter::Intersect(Sdf a, Sdf b) {
  return [a, b](Vec2 p) { return std::max(a(p), b(p)); };
}
Painter::Sdf Painter::Subtract(Sdf a, Sdf b) {
  return [a, b](Vec2 p) { return std::max(a(p), -b(p)); };
}
Painter::Sdf Painter::Grow(Sdf a, float by) {
  return [a, by](Vec2 p) { return a(p) - by; };
}

Painter::Shade Painter::Ball(Color base, Vec2 c, float r, float strength) {
  return [base, c, r, strength](Vec2 p) {
    Vec2 q{(p.x - c.x) / r, (p.y - c.y) / r};
    // Brightest at 0.45 radii left and 0.5 up from the centre, about 0.5 in the middle, and 0
    // towards the lower right.
    float light = Clamp01(1 - Len({q.x + 0.45f, q.y - 0.5f}) * 0.75f);
    Color col = Lighter(base, light * strength);
    col = Darker(col, (1 - light) * strength * 0.45f);
    // The rim turns away from the light.
    return Darker(col, std::max(0.0f, Len(q) - 0.82f) * strength * 0.8f);
  };
}

Painter::Shade Painter::VerticalGradient(Color top, Color bottom, float yTop, float yBottom) {
  return [top, bottom, yTop, yBottom](Vec2 p) {
    // y grows upwards, so yTop is normally the larger: between 0.8 and 0.2, a point at 0.5 gets t
    // = 0.5. Beyond the ends the colour stays constant.
    float t = yTop == yBottom ? 0 : Clamp01((yTop - p.y) / (yTop - yBottom));
    return pk::Lerp(top, bottom, t);
  };
}

void Painter::Glint(Vec2 c, Vec2 r, float alpha) {
  Fill(Ellipse(c, r), BoxOf(c, r), [c, r, alpha](Vec2 p) {
    float d = Len({(p.x - c.x) / r.x, (p.y - c.y) / r.y});
    // Full alpha out to a fifth of the radius, then falling to 0.2 of it at the edge.
    return Color(1, 1, 1, alpha * Clamp01(1.2f - d));
  });
}

void Painter::SoftShadow(Vec2 c, Vec2 r, float alpha) {
  Fill(Ellipse(c, r), BoxOf(c, r), [c, r, alpha](Vec2 p) {
    float d = Len({(p.x - c.x) / r.x, (p.y - c.y) / r.y});
    // Falls to zero exactly at the ellipse's edge, so no outline shows; halfway out it is still
    // 0.75 of alpha.
    return Color(0.25f, 0.15f, 0.3f, alpha * Clamp01(1 - d * d));
  });
}

Color Painter::Get(int x, int y) const {
  const float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

pk::TexturePtr Painter::Make(pk::TextureWrap wrap) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w_) * h_ * 4);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
      uint8_t* o = &rgba[(static_cast<size_t>(h_ - 1 - y) * w_ + x) * 4];  // the texture's top row first
      // Clamping keeps the cast within a byte, and adding 0.5 rounds to nearest: 0.5 becomes 128.
      for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(Clamp01(p[i]) * 255 + 0.5f);
    }
  return pk::Texture::FromPixels(w_, h_, std::move(rgba), wrap, true);
}

// `paint` runs after this returns, so whatever it captures must still be valid then. A null result
// yields an empty pixel list.
pk::TexturePtr PaintLater(int width, int height, pk::TextureWrap wrap, std::function<pk::TexturePtr()> paint) {
  auto texture = pk::Texture::Deferred(
      width, height,
      [paint = std::move(paint)] {
        pk::TexturePtr made = paint();
        return made ? made->pixels() : std::vector<uint8_t>{};
      },
      wrap, true);
  pk::Texture::PaintInBackground(texture);
  return texture;
}

}  // namespace pufkin
