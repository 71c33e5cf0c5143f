/*
 * Builds the face's meshes and textures from formulas. Outline and arc functions give flat point
 * lists, which PolyTube and FilledOutline turn into meshes whose front faces -z, and Conform can
 * then bend a mesh onto an ellipsoid. The mesh builders lay vertices out in rings, index them by
 * arithmetic and then flip any triangle that faces the wrong way. The textures are computed texel
 * by texel from distances and soft thresholds.
 */
#include "game/character/pufkin_shapes.h"

#include <algorithm>
#include <cmath>

namespace pufkin::shapes {

using pk::Vec2;
using pk::Vec3;

namespace {

// Points that coincide have no direction, so they get +x instead of a division by zero.
Vec2 Norm2(Vec2 v) {
  float l = v.Length();
  return l > 1e-6f ? v / l : Vec2{1, 0};
}

// Eases from 0 at e0 to 1 at e1. The edges may be given in falling order to reverse the ramp:
// Smooth01(0.55, 0.05, t) is 0 at t = 0.55, 0.5 at 0.3 and 1 at 0.05. They must not be equal.
float Smooth01(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Appends a whole sphere; the half inside the tube is simply hidden.
void AddSphereCap(pk::Mesh& m, Vec3 c, float r, int sides) {
  auto s = pk::Mesh::Sphere(r, sides, std::max(4, sides / 2));
  m.Append(*s, pk::Mat4::TRS(c, pk::Quat::Identity(), Vec3::One()));
}

}  // namespace

// Solves the ellipsoid equation for z and takes the negative root, the side facing -z. With centre
// 0 and radii 1, x = 0.6 gives k = 0.64 and z = -0.8. The clamp to 0 keeps the root real outside
// the silhouette.
float Surface::FrontZ(float x, float y) const {
  float dx = (x - center.x) / radii.x, dy = (y - center.y) / radii.y;
  float k = 1 - dx * dx - dy * dy;
  return center.z - radii.z * std::sqrt(std::max(0.0f, k));
}

// Both ends are included, so the step divides by count - 1 and count must be at least 2. From 0 to
// 90 degrees with count 4 gives 0, 30, 60 and 90.
std::vector<Vec2> ArcPoints(Vec2 center, Vec2 radii, float startDeg, float endDeg, int count) {
  std::vector<Vec2> pts;
  for (int i = 0; i < count; ++i) {
    float a = (startDeg + (endDeg - startDeg) * static_cast<float>(i) / static_cast<float>(count - 1)) * pk::kDeg2Rad;
    pts.push_back({center.x + std::cos(a) * radii.x, center.y + std::sin(a) * radii.y});
  }
  return pts;
}

// Places one ring of vertices at each point, square to the path, and joins neighbouring rings with
// quads. Fewer than two points give an empty mesh.
pk::MeshPtr PolyTube(const std::vector<Vec2>& points, float thickness, int sides) {
  auto m = std::make_shared<pk::Mesh>();
  const float r = thickness * 0.5f;
  const size_t n = points.size();
  if (n < 2) return m;
  for (size_t i = 0; i < n; ++i) {
    // Inner points use the line between their two neighbours, so a ring at a bend sits halfway
    // between both segments. The ends have only one segment to follow.
    Vec2 dir = i == 0 ? points[1] - points[0] : i == n - 1 ? points[n - 1] - points[n - 2] : points[i + 1] - points[i - 1];
    dir = Norm2(dir);
    Vec3 side{-dir.y, dir.x, 0};
    Vec3 fwd{0, 0, -1};
    // The first vertex of the ring is repeated at the end, so u can run from 0 to 1 without
    // jumping back across the seam.
    for (int s = 0; s <= sides; ++s) {
      float a = 2 * pk::kPi * static_cast<float>(s) / static_cast<float>(sides);
      Vec3 nrm = side * std::cos(a) + fwd * std::sin(a);
      m->positions.push_back(Vec3{points[i].x, points[i].y, 0} + nrm * r);
      m->normals.push_back(nrm);
      m->uvs.push_back({static_cast<float>(s) / static_cast<float>(sides), static_cast<float>(i) / static_cast<float>(n - 1)});
    }
  }
  const uint32_t ring = static_cast<uint32_t>(sides + 1);
  for (uint32_t i = 0; i + 1 < n; ++i)
    for (uint32_t s = 0; s < static_cast<uint32_t>(sides); ++s) {
      // a and b are neighbours on ring i, c and d the same pair on the next ring. With 10 sides a
      // ring holds 11 vertices, so ring 2 starts at index 22.
      uint32_t a = i * ring + s, b = a + 1, c = a + ring, d = c + 1;
      for (uint32_t k : {a, c, b, b, c, d}) m->indices.push_back(k);
    }
  // Fix the winding so faces point along their normals.
  for (size_t t = 0; t + 2 < m->indices.size(); t += 3) {
    uint32_t a = m->indices[t], b = m->indices[t + 1], c = m->indices[t + 2];
    Vec3 face = pk::Cross(m->positions[b] - m->positions[a], m->positions[c] - m->positions[a]);
    if (pk::Dot(face, m->normals[a] + m->normals[b] + m->normals[c]) < 0) std::swap(m->indices[t + 1], m->indices[t + 2]);
  }
  // Added after the winding pass, which therefore only touches the tube's own triangles.
  AddSphereCap(*m, {points.front().x, points.front().y, 0}, r, sides);
  AddSphereCap(*m, {points.back().x, points.back().y, 0}, r, sides);
  return m;
}

// One centre vertex, then rings of `segments` vertices out to the rim, which lies at z = 0. No
// seam vertex is needed, because the uvs come from the position and not from the angle.
pk::MeshPtr Lens(float rx, float ry, float depth, pk::Rect uv, int rings, int segments) {
  auto m = std::make_shared<pk::Mesh>();
  m->positions.push_back({0, 0, -depth});
  m->normals.push_back({0, 0, -1});
  m->uvs.push_back({uv.x + uv.w * 0.5f, uv.y + uv.h * 0.5f});
  for (int r = 1; r <= rings; ++r) {
    float k = static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s < segments; ++s) {
      float a = 2 * pk::kPi * static_cast<float>(s) / static_cast<float>(segments);
      float x = std::cos(a) * k, y = std::sin(a) * k;
      // Quarter-circle profile: at k = 0.6 the dome still has 0.8 of its depth.
      float h = std::sqrt(std::max(0.0f, 1 - k * k));
      m->positions.push_back({x * rx, y * ry, -depth * h});
      // Normal of the dome (scaled sphere), tilted outwards at the rim.
      Vec3 n{x / rx, y / ry, -h / std::max(depth, 1e-4f)};
      // The components are the ellipsoid's gradient: x * rx / rx² shortens to x / rx. At the rim h
      // is 0, so the normal lies flat in the xy plane. The lower limit on depth keeps a flat lens
      // from dividing by zero.
      m->normals.push_back(n.Normalized());
      // x and y are still in the unit circle here, so the rim touches the edges of `uv` whatever
      // rx and ry are. With kEyeUv, v runs from 0.35 to 0.60.
      m->uvs.push_back({uv.x + uv.w * (0.5f + 0.5f * x), uv.y + uv.h * (0.5f + 0.5f * y)});
    }
  }
  const uint32_t segs = static_cast<uint32_t>(segments);
  // A fan around vertex 0; the modulo joins the last segment to the first.
  for (uint32_t s = 0; s < segs; ++s) {
    uint32_t b = 1 + s, c = 1 + (s + 1) % segs;
    for (uint32_t k : {0u, c, b}) m->indices.push_back(k);
  }
  for (uint32_t r = 1; r < static_cast<uint32_t>(rings); ++r)
    for (uint32_t s = 0; s < segs; ++s) {
      uint32_t a = 1 + (r - 1) * segs + s, b = 1 + (r - 1) * segs + (s + 1) % segs;
      uint32_t c = 1 + r * segs + s, d = 1 + r * segs + (s + 1) % segs;
      for (uint32_t k : {a, b, c, b, d, c}) m->indices.push_back(k);
    }
  for (size_t t = 0; t + 2 < m->indices.size(); t += 3) {
    uint32_t a = m->indices[t], b = m->indices[t + 1], c = m->indices[t + 2];
    Vec3 face = pk::Cross(m->positions[b] - m->positions[a], m->positions[c] - m->positions[a]);
    // The front looks toward -z, so a triangle whose face points to +z gets two corners swapped.
    if (face.z > 0) std::swap(m->indices[t + 1], m->indices[t + 2]);
  }
  return m;
}

// Shrinks the outline toward the average of its points in four steps and raises each ring by the
// dome profile. The outline must not repeat its first point, since the modulo below closes it.
pk::MeshPtr FilledOutline(const std::vector<Vec2>& outline, float bulge) {
  auto m = std::make_shared<pk::Mesh>();
  if (outline.size() < 3) return m;
  Vec2 c{0, 0};
  for (Vec2 p : outline) c = c + p;
  c = c / static_cast<float>(outline.size());
  float maxR = 0;
  for (Vec2 p : outline) maxR = std::max(maxR, (p - c).Length());
  const int rings = 4;
  m->positions.push_back({c.x, c.y, -bulge});
  m->normals.push_back({0, 0, -1});
  m->uvs.push_back({0.5f, 0.5f});
  const uint32_t n = static_cast<uint32_t>(outline.size());
  for (int r = 1; r <= rings; ++r) {
    float k = static_cast<float>(r) / rings;
    float h = std::sqrt(std::max(0.0f, 1 - k * k));
    for (Vec2 p : outline) {
      Vec2 q = c + (p - c) * k;
      m->positions.push_back({q.x, q.y, -bulge * h});
      // Dividing by the farthest point's distance keeps the uvs within 0..1 and the outline's
      // proportions in the texture.
      Vec2 d = (q - c) / std::max(maxR, 1e-4f);
      // An approximate tilt that doesn't depend on `bulge`: straight ahead at the centre, about 31
      // degrees outwards at the farthest point.
      m->normals.push_back(Vec3{d.x * 0.6f, d.y * 0.6f, -1}.Normalized());
      m->uvs.push_back({0.5f + d.x * 0.5f, 0.5f + d.y * 0.5f});
    }
  }
  for (uint32_t s = 0; s < n; ++s) {
    uint32_t b = 1 + s, cc = 1 + (s + 1) % n;
    for (uint32_t k : {0u, cc, b}) m->indices.push_back(k);
  }
  for (uint32_t r = 1; r < static_cast<uint32_t>(rings); ++r)
    for (uint32_t s = 0; s < n; ++s) {
      uint32_t a = 1 + (r - 1) * n + s, b = 1 + (r - 1) * n + (s + 1) % n;
      uint32_t cc = 1 + r * n + s, d = 1 + r * n + (s + 1) % n;
      for (uint32_t k : {a, b, cc, b, d, cc}) m->indices.push_back(k);
    }
  for (size_t t = 0; t + 2 < m->indices.size(); t += 3) {
    uint32_t a = m->indices[t], b = m->indices[t + 1], cc = m->indices[t + 2];
    Vec3 face = pk::Cross(m->positions[b] - m->positions[a], m->positions[cc] - m->positions[a]);
    if (face.z > 0) std::swap(m->indices[t + 1], m->indices[t + 2]);
  }
  return m;
}

std::vector<Vec2> HeartOutline(float size, int count) {
  std::vector<Vec2> pts;
  for (int i = 0; i < count; ++i) {
    float t = 2 * pk::kPi * static_cast<float>(i) / static_cast<float>(count);
    float s = std::sin(t);
    float x = 16 * s * s * s;
    float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    pts.push_back({x / 17.0f * size, (y + 2.5f) / 17.0f * size});
  }
  return pts;
}

std::vector<Vec2> SmileOutline(float width, float height, float topCurve, int count) {
  std::vector<Vec2> pts;
  const float hw = width * 0.5f;
  // Bottom: half an ellipse from the right corner round to the left corner.
  for (int i = 0; i < count; ++i) {
    float a = -pk::kPi * static_cast<float>(i) / static_cast<float>(count - 1);  // 0 .. -180 deg
    pts.push_back({std::cos(a) * hw, std::sin(a) * height});
  }
  // Top: from the left corner back to the right, sagging a little in the middle.
  for (int i = 1; i < count / 2; ++i) {
    float u = static_cast<float>(i) / static_cast<float>(count / 2);
    float x = -hw + width * u;
    // A parabola that is 0 at both corners and -topCurve in the middle. topCurve has to stay below
    // `height`, or the two edges cross.
    float y = -topCurve * (1 - (2 * u - 1) * (2 * u - 1));
    pts.push_back({x, y});
  }
  return pts;
}

// Works in place and reads each vertex's z as a height, so a second call on the same mesh would
// add the surface's z again.
void Conform(pk::Mesh& mesh, const Surface& surface, Vec3 offset, bool surfaceNormals) {
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    Vec3& p = mesh.positions[i];
    Vec3 q = p + offset;
    q.z = surface.FrontZ(q.x, q.y) + p.z + offset.z;
    p = q;
    if (surfaceNormals && i < mesh.normals.size()) {
      // The ellipsoid's gradient at the moved vertex, which gives the outward direction even when
      // the radii differ.
      Vec3 d = q - surface.center;
      const Vec3& r = surface.radii;
      mesh.normals[i] = Vec3{d.x / (r.x * r.x), d.y / (r.y * r.y), d.z / (r.z * r.z)}.Normalized();
    }
  }
  mesh.MarkDirty();
}

// Each band is a quarter of 512 rows, 128 texels, so with the width of 128 an eye is painted on a
// square. Texels that are skipped keep the zero alpha they start with.
pk::TexturePtr EyeTexture() {
  const int w = 128, h = 512;
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 0);
  auto put = [&](int x, int row, pk::Color c) {
    size_t i = static_cast<size_t>((row * w + x) * 4);
    px[i] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255);
    px[i + 1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255);
    px[i + 2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255);
    px[i + 3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255);
  };
  const float aa = 2.0f / w;  // about two texels of soft edge
  const pk::Color outline = pk::Color::Hex(0x1E0F08);
  const pk::Color irisEdge = pk::Color::Hex(0x6E3B1A);
  const pk::Color irisMid = pk::Color::Hex(0x2A140A);
  const pk::Color pupil = pk::Color::Hex(0x070302);
  const pk::Color glow = pk::Color::Hex(0xB8733A);
  for (int row = 0; row < h; ++row) {
    // Row 0 is the top of the strip, where v is close to 1.
    const float v = 1.0f - (static_cast<float>(row) + 0.5f) / h;
    for (int x = 0; x < w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / w;
      if (v >= 0.25f && v <= 0.5f) {
        // The open eye: a dark shiny iris with a warm glow below and two catch lights.
        float s = u, t = (v - 0.25f) / 0.25f;
        // r is 1 at the eye's edge. A radius of 0.46 leaves a clear margin inside the band.
        float r = std::hypot(s - 0.5f, t - 0.5f) / 0.46f;
        float inside = 1 - Smooth01(1 - aa * 2, 1, r);
        if (inside <= 0) continue;
        // The layers are painted from back to front: iris, glow, pupil, dark rim, catch lights.
        // Each blend covers the ones before it, so their order matters.
        pk::Color c = pk::Lerp(irisMid, irisEdge, Smooth01(0.35f, 0.95f, r));
        c = pk::Lerp(c, glow, 0.55f * Smooth01(0.55f, 0.05f, t) * Smooth01(0.3f, 0.9f, r));
        c = pk::Lerp(c, pupil, 1 - Smooth01(0.36f, 0.44f, r));
        c = pk::Lerp(c, outline, Smooth01(0.86f, 0.92f, r));
        float hl1 = 1 - Smooth01(0.15f - aa * 2, 0.15f, std::hypot((s - 0.36f), (t - 0.67f) * 0.9f));
        float hl2 = 1 - Smooth01(0.065f - aa * 2, 0.065f, std::hypot(s - 0.65f, t - 0.33f));
        float hl3 = 1 - Smooth01(0.035f - aa * 2, 0.035f, std::hypot(s - 0.6f, t - 0.78f));
        // Taking the strongest light, not the sum, keeps the blend at or below 1 where lights
        // overlap.
        c = pk::Lerp(c, pk::Color::White(), std::max({hl1, hl2 * 0.95f, hl3 * 0.9f}));
        c.a = inside;
        put(x, row, c);
      } else if (v >= 0.52f && v <= 0.77f) {
        // Closed: a soft lash line curving down, the rest transparent so the fur shows.
        float s = u, t = (v - 0.52f) / 0.25f;
        // Distance from a circle of radius 0.4 around (0.5, 0.78), whose lowest point is at t =
        // 0.38.
        float d = std::fabs(std::hypot(s - 0.5f, t - 0.78f) - 0.4f);
        float ang = std::atan2(t - 0.78f, s - 0.5f) * pk::kRad2Deg;  // the lower arc: -160 .. -20
        // Full between -150 and -30 degrees and faded out by -165 and -15, so the lash line has
        // soft ends and the upper arc vanishes.
        float along = Smooth01(-165, -150, ang) * (1 - Smooth01(-30, -15, ang));
        float line = (1 - Smooth01(0.045f, 0.045f + aa * 2, d)) * along;
        // The lid rounds down onto the lashes: a soft shade just above them, fading upwards.
        float rr = std::hypot(s - 0.5f, t - 0.78f);
        // Only inside the circle, which is above the lower arc. The shade is 0.24 at the line and
        // gone 0.08 further in.
        float lid = rr < 0.4f ? 0.24f * (1 - Smooth01(0.0f, 0.08f, 0.4f - rr)) * along : 0.0f;
        float a = std::max(line, lid);
        if (a <= 0) continue;
        pk::Color c = line >= lid ? outline : pk::Color::Hex(0x5A3218);
        c.a = a;
        put(x, row, c);
      }
    }
  }
  return pk::Texture::FromPixels(w, h, std::move(px), pk::TextureWrap::Repeat, true);
}

// The painter captures the seed by value because it may run after this function has returned.
pk::TexturePtr DirtTexture(uint32_t seed) {
  // Painted on the painting worker at once: the bear is still being built when it is asked for.
  constexpr int n = 96;
  auto texture = pk::Texture::Deferred(n, n, [seed] {
    std::vector<uint8_t> px(static_cast<size_t>(n * n * 4), 0);
    uint32_t state = seed * 2654435761u + 12345u;
    // The 32-bit state wraps on overflow by design, and 16 of its middle bits become a number from
    // 0 to 1. The same seed repeats the same draws, so adding or reordering calls changes every
    // splotch.
    auto rnd = [&] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
    };
    struct Blob {
      float x, y, r;
    };
    // The fixed middle blob gives every seed a solid core; the six random ones only vary its
    // outline.
    std::vector<Blob> blobs{{0.5f, 0.52f, 0.26f}};
    for (int i = 0; i < 6; ++i) blobs.push_back({0.25f + rnd() * 0.5f, 0.25f + rnd() * 0.5f, 0.08f + rnd() * 0.12f});
    std::vector<Blob> specks;
    for (int i = 0; i < 9; ++i) specks.push_back({0.1f + rnd() * 0.8f, 0.1f + rnd() * 0.8f, 0.025f + rnd() * 0.03f});
    const pk::Color mud = pk::Color::Hex(0x5C3A1F), dark = pk::Color::Hex(0x3B2414);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
        float field = 0, speck = 0;
        // 1 at a blob's centre, 0 at its edge: 0.13 away from the middle blob of radius 0.26 gives
        // 0.5. The maximum merges overlapping blobs into one shape.
        for (const Blob& b : blobs) field = std::max(field, 1 - std::hypot(u - b.x, v - b.y) / b.r);
        for (const Blob& b : specks) speck = std::max(speck, 1 - std::hypot(u - b.x, v - b.y) / b.r);
        float a = std::max(Smooth01(0, 0.12f, field) * 0.85f, Smooth01(0, 0.3f, speck) * 0.8f);
        if (a <= 0) continue;
        // Darkens by the blob field alone, so a speck outside the blobs keeps the plain mud
        // colour.
        pk::Color c = pk::Lerp(mud, dark, Smooth01(0.2f, 0.8f, field) * 0.6f);
        size_t i = static_cast<size_t>((y * n + x) * 4);
        px[i] = static_cast<uint8_t>(c.r * 255);
        px[i + 1] = static_cast<uint8_t>(c.g * 255);
        px[i + 2] = static_cast<uint8_t>(c.b * 255);
        px[i + 3] = static_cast<uint8_t>(a * 255);
      }
    return px;
  }, pk::TextureWrap::Clamp, true);
  pk::Texture::PaintSoon(texture);
  return texture;
}

}  // namespace pufkin::shapes
