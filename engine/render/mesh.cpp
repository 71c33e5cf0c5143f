/*
 * Builds shapes as CPU vertex and index lists, adds coarser index lists for small sizes on screen,
 * and uploads the result to GL on demand. The builders fill a mesh through Grid, DiscFan or loops
 * of their own, and Finish then settles the winding. Coarser levels come after Finish: they reuse
 * the same vertices, and their ranges are counted from the end of the full index list. Bind
 * uploads both lists in one buffer, so a range from LodFor can be drawn directly. Edits set
 * dirty_, which makes the next Bind upload again.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/render/gl.h"

namespace pk {

namespace {

// Every builder fixes its winding here rather than reasoning about each parameterisation: a
// triangle whose face normal disagrees with its vertex normals is flipped.
void OrientOutward(Mesh& m) {
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    Vec3 face = Cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
    // Swapping two corners reverses the winding. Triangles without area, such as those at a
    // sphere's poles, give 0 and stay as they are.
    if (Dot(face, n) < 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
  }
}

// A (cols+1) x (rows+1) vertex grid over the parameter square, two triangles per cell.
void Grid(Mesh& m, int cols, int rows, const std::function<void(float u, float v, Vec3& p, Vec3& n)>& f,
          Vec2 uvScale = {1, 1}) {
  uint32_t base = static_cast<uint32_t>(m.positions.size());
  // Both loops include their end, so 4 columns make 5 vertices a row. On a closed shape the last
  // column repeats the first position with u = 1, which lets the texture end there instead of
  // running backwards. Neither count may be 0, as both are divisors.
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= cols; ++c) {
      float u = float(c) / cols, v = float(r) / rows;
      Vec3 p, n;
      f(u, v, p, n);
      m.positions.push_back(p);
      m.normals.push_back(n.Normalized());
      m.uvs.push_back({u * uvScale.x, v * uvScale.y});
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // A row holds cols + 1 vertices: with 4 columns, the cell at row 1, column 2 has corners
      // base + 7, 8, 12 and 13.
      uint32_t i0 = base + r * (cols + 1) + c, i1 = i0 + 1, i2 = i0 + (cols + 1), i3 = i2 + 1;
      for (uint32_t i : {i0, i1, i3, i0, i3, i2}) m.indices.push_back(i);
    }
}

// Appends a disc with vertices of its own, so a cap keeps a hard edge against the wall it closes.
// The rim's first point is stored again at the end, so the last triangle needs no wrap: 4 segments
// give 6 vertices, and the last triangle is base, base + 4, base + 5.
void DiscFan(Mesh& m, Vec3 center, Vec3 normal, float radius, int segments, bool xz) {
  uint32_t base = static_cast<uint32_t>(m.positions.size());
  m.positions.push_back(center);
  m.normals.push_back(normal);
  m.uvs.push_back({0.5f, 0.5f});
  for (int i = 0; i <= segments; ++i) {
    float a = 2 * kPi * i / segments;
    float cx = std::cos(a), cy = std::sin(a);
    Vec3 off = xz ? Vec3{cx * radius, 0, cy * radius} : Vec3{cx * radius, cy * radius, 0};
    m.positions.push_back(center + off);
    m.normals.push_back(normal);
    m.uvs.push_back({0.5f + cx * 0.5f, 0.5f + cy * 0.5f});
  }
  for (int i = 0; i < segments; ++i)
    for (uint32_t k : {base, base + 1 + i, base + 2 + i}) m.indices.push_back(k);
}

std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m) {
  OrientOutward(*m);
  m->Trim();
  return m;
}

// Every step-th of 0..n, n always included.
std::vector<int> Every(int n, int step) {
  std::vector<int> kept;
  // The last gap may be shorter: n = 5 with step 2 keeps 0, 2, 4, 5.
  for (int i = 0; i < n; i += step) kept.push_back(i);
  kept.push_back(n);
  return kept;
}

// The largest on-screen radius (pixels) at which a ring of `segments` chords stays within
// kSilhouettePx of the true circle: the sagitta r (1 - cos(pi / segments)).
constexpr float kSilhouettePx = 1.0f;
// With 12 segments, 1 - cos(15 degrees) is about 0.034, so the limit is about 29 pixels. Counts
// below 3 are treated as 3, which gives 2 pixels.
float MaxRadiusFor(float segments) { return kSilhouettePx / (1 - std::cos(kPi / std::max(3.0f, segments))); }

// Sphere-like grids: columns go round (2 pi), rows from pole to pole (pi, so a row step is
// worth twice the columns in a full circle).
void AddRoundLods(Mesh& m, int cols, int rows) {
  // Finer level first, because LodFor searches from the back for the coarsest one.
  for (int step : {2, 4}) {
    if (cols / step < 6 || rows / step < 3) break;
    // The direction with the longer chords sets the limit. A 24 x 16 grid at step 2 has 12
    // segments round and 16 from the rows, so 12 counts.
    float segments = std::min(static_cast<float>(cols) / step, 2.0f * rows / step);
    m.AddGridLod(cols, Every(cols, step), Every(rows, step), MaxRadiusFor(segments));
  }
  m.Trim();
}

}  // namespace

Mesh::~Mesh() {
  // Names from an older context may belong to other objects in the current one, so they are
  // deleted only while the generation still matches.
  if (vao_ && gl::Available() && gpuGeneration_ == gl::Generation()) {
    gl::f.DeleteVertexArrays(1, &vao_);
    gl::f.DeleteBuffers(1, &vbo_);
    gl::f.DeleteBuffers(1, &ibo_);
  }
}

// Without submeshes any index returns the whole list; with them, an index past the end returns a
// default SubMesh.
SubMesh Mesh::GetSubMesh(size_t i) const {
  if (submeshes.empty()) return {0, static_cast<uint32_t>(indices.size())};
  return i < submeshes.size() ? submeshes[i] : SubMesh{};
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), Vec3{});
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    // Left unnormalised on purpose: the length is twice the triangle's area, so large faces weigh
    // more in the normals of the vertices they share.
    Vec3 face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += face;
    normals[b] += face;
    normals[c] += face;
  }
  for (Vec3& n : normals) n = n.Normalized();
  dirty_ = true;
}

void Mesh::Append(const Mesh& o, const Mat4& mat, bool asSubMesh) {
  // Normals, uvs and colours are brought up to the old vertex count before anything is added;
  // otherwise the new entries would land on old vertices.
  if (normals.size() != positions.size()) RecalculateNormals();
  bool hadUvs = !uvs.empty() || positions.empty();
  bool hadColors = !colors.empty();
  if (!hadUvs) uvs.assign(positions.size(), Vec2{});
  if (!hadColors && !o.colors.empty()) colors.assign(positions.size(), Color::White());
  // The triangles already here become the first submesh; once the new one is listed, they would
  // otherwise belong to no range.
  if (asSubMesh && submeshes.empty() && !indices.empty())
    submeshes.push_back({0, static_cast<uint32_t>(indices.size())});
  uint32_t base = static_cast<uint32_t>(positions.size());
  uint32_t firstIndex = static_cast<uint32_t>(indices.size());
  // Scaling by (2, 1, 1), for example, must turn the normal (1, 1, 0) into (0.5, 1, 0) before it
  // is normalised, which the inverse provides and the matrix itself would not.
  Mat4 normalMat = mat.Inverse();
  for (size_t i = 0; i < o.positions.size(); ++i) {
    positions.push_back(mat.TransformPoint(o.positions[i]));
    Vec3 n = i < o.normals.size() ? o.normals[i] : Vec3::Up();
    // Inverse transpose keeps normals perpendicular under non-uniform scale.
    Vec3 tn{normalMat.at(0, 0) * n.x + normalMat.at(1, 0) * n.y + normalMat.at(2, 0) * n.z,
            normalMat.at(0, 1) * n.x + normalMat.at(1, 1) * n.y + normalMat.at(2, 1) * n.z,
            normalMat.at(0, 2) * n.x + normalMat.at(1, 2) * n.y + normalMat.at(2, 2) * n.z};
    normals.push_back(tn.Normalized());
    uvs.push_back(i < o.uvs.size() ? o.uvs[i] : Vec2{});
    if (!colors.empty()) colors.push_back(i < o.colors.size() ? o.colors[i] : Color::White());
  }
  // A mirroring transform turns triangles inside out; flip them back.
  Vec3 x = mat.TransformVector({1, 0, 0}), y = mat.TransformVector({0, 1, 0}), z = mat.TransformVector({0, 0, 1});
  // The sign of the triple product shows a mirror: scaling by (-1, 1, 1) gives x cross y = (0, 0,
  // -1), and its dot product with z is -1.
  bool mirrored = Dot(Cross(x, y), z) < 0;
  for (size_t t = 0; t + 2 < o.indices.size(); t += 3) {
    indices.push_back(base + o.indices[t]);
    indices.push_back(base + o.indices[t + (mirrored ? 2 : 1)]);
    indices.push_back(base + o.indices[t + (mirrored ? 1 : 2)]);
  }
  // Appending 12 indices to 36 as a submesh records {36, 12}. Without asSubMesh the last submesh
  // grows instead, so the new triangles still fall inside a range.
  if (asSubMesh) submeshes.push_back({firstIndex, static_cast<uint32_t>(indices.size()) - firstIndex});
  else if (!submeshes.empty()) submeshes.back().indexCount = static_cast<uint32_t>(indices.size()) - submeshes.back().firstIndex;
  dirty_ = true;
}

// Colours the vertices present now; ones added later without a colour of their own become white.
void Mesh::SetColor(Color c) {
  colors.assign(positions.size(), c);
  dirty_ = true;
}

void Mesh::Bounds(Vec3& mn, Vec3& mx) const {
  // Starting from the first vertex keeps the origin out of the box of a mesh that lies away from
  // it. An empty mesh gives two zero corners.
  mn = mx = positions.empty() ? Vec3{} : positions[0];
  for (const Vec3& p : positions) {
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
  }
}

// Measures the box and sphere once and reuses them while the revision and the vertex count both
// match. A negative radius forces a measurement. Vertices moved in place keep the count, so they
// need a new revision to be noticed.
void Mesh::KeepBounds() const {
  if (sphereRadius_ >= 0 && boundsRevision_ == revision_ && boundsVertices_ == positions.size()) return;
  Bounds(boxMin_, boxMax_);
  sphereCenter_ = (boxMin_ + boxMax_) * 0.5f;
  float r2 = 0;
  // The farthest vertex gives a tighter sphere than the box's half diagonal: for a ball of radius
  // 1 that is 1 instead of about 1.73.
  for (const Vec3& p : positions) {
    const Vec3 d = p - sphereCenter_;
    r2 = std::max(r2, d.x * d.x + d.y * d.y + d.z * d.z);
  }
  sphereRadius_ = std::sqrt(r2);
  boundsRevision_ = revision_;
  boundsVertices_ = positions.size();
}

void Mesh::BoundingSphere(Vec3& center, float& radius) const {
  KeepBounds();
  center = sphereCenter_;
  radius = sphereRadius_;
}

void Mesh::BoundingBox(Vec3& mn, Vec3& mx) const {
  KeepBounds();
  mn = boxMin_;
  mx = boxMax_;
}

// A 24 x 16 sphere has limits of about 29 and 7 pixels: a radius of 5 takes the coarsest level, 20
// the middle one and 50 the full mesh. Stale levels are ignored, as their ranges no longer fit the
// index list.
SubMesh Mesh::LodFor(float radiusPx) const {
  if (lods_.empty() || !LodsValid()) return GetSubMesh(0);
  // Coarsest first: the last level whose limit still holds.
  for (auto it = lods_.rbegin(); it != lods_.rend(); ++it)
    if (radiusPx <= it->maxRadiusPx) return it->range;
  return GetSubMesh(0);
}

void Mesh::Trim() {
  positions.shrink_to_fit();
  normals.shrink_to_fit();
  uvs.shrink_to_fit();
  colors.shrink_to_fit();
  indices.shrink_to_fit();
  submeshes.shrink_to_fit();
  lodIndices_.shrink_to_fit();
  lods_.shrink_to_fit();
}

// Adds a coarser index list over a vertex grid that is already in the mesh. cols is the full
// grid's cell count, which fixes the row stride; the kept lists name the grid lines to join.
// Vertex normals must be complete, as they decide the winding. With extendLast the triangles join
// the newest level, which must exist and still be valid.
void Mesh::AddGridLod(int cols, const std::vector<int>& keptCols, const std::vector<int>& keptRows, float maxRadiusPx,
                      uint32_t firstVertex, bool extendLast) {
  // A level is one range that stands for the whole mesh, so a mesh split into submeshes can have
  // none. Fewer than two kept lines enclose no cell.
  if (!submeshes.empty() || keptCols.size() < 2 || keptRows.size() < 2) return;
  if (normals.size() != positions.size()) return;
  if (extendLast && (lods_.empty() || !LodsValid())) return;
  if (lods_.empty() || !LodsValid()) {
    lods_.clear();
    lodIndices_.clear();
    Vec3 mn, mx;
    Bounds(mn, mx);
    lodCenter_ = (mn + mx) * 0.5f;
    lodRadius_ = 0;
    for (const Vec3& p : positions) lodRadius_ = std::max(lodRadius_, (p - lodCenter_).Length());
  }
  const uint32_t stride = static_cast<uint32_t>(cols + 1);
  // Counted in the joined buffer: after 1800 full indices and a first level of 450, the next level
  // starts at 2250.
  const uint32_t first = static_cast<uint32_t>(indices.size() + lodIndices_.size());
  auto at = [&](int r, int c) {
    return firstVertex + static_cast<uint32_t>(r) * stride + static_cast<uint32_t>(c);
  };
  for (size_t r = 0; r + 1 < keptRows.size(); ++r)
    for (size_t c = 0; c + 1 < keptCols.size(); ++c) {
      uint32_t i0 = at(keptRows[r], keptCols[c]), i1 = at(keptRows[r], keptCols[c + 1]);
      uint32_t i2 = at(keptRows[r + 1], keptCols[c]), i3 = at(keptRows[r + 1], keptCols[c + 1]);
      const uint32_t tris[2][3] = {{i0, i1, i3}, {i0, i3, i2}};
      for (const auto& t : tris) {
        uint32_t a = t[0], b = t[1], c3 = t[2];
        if (a >= positions.size() || b >= positions.size() || c3 >= positions.size()) return;
        // The same winding rule as the full mesh: faces agree with their vertex normals.
        Vec3 face = Cross(positions[b] - positions[a], positions[c3] - positions[a]);
        if (Dot(face, normals[a] + normals[b] + normals[c3]) < 0) std::swap(b, c3);
        lodIndices_.push_back(a);
        lodIndices_.push_back(b);
        lodIndices_.push_back(c3);
      }
    }
  const uint32_t end = static_cast<uint32_t>(indices.size() + lodIndices_.size());
  if (extendLast) {
    // The new indices directly follow this level's own, so lengthening its range is enough. The
    // stricter of the two limits then holds for all of it.
    Lod& last = lods_.back();
    last.range.indexCount = end - last.range.firstIndex;
    last.maxRadiusPx = std::min(last.maxRadiusPx, maxRadiusPx);
  } else {
    lods_.push_back({{first, end - first}, maxRadiusPx});
  }
  // The ranges start after the full list, so they fit only an index list of this length.
  lodBaseIndices_ = indices.size();
  lodBaseVertices_ = positions.size();
  dirty_ = true;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
  return Ellipsoid({radius, radius, radius}, segments, rings);
}

std::shared_ptr<Mesh> Mesh::Ellipsoid(Vec3 r, int segments, int rings) {
  auto m = std::make_shared<Mesh>();
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  Grid(*m, segments, rings, [&](float u, float v, Vec3& p, Vec3& n) {
    // v = 0 is the bottom pole and v = 1 the top, so the texture stands upright.
    float theta = (1 - v) * kPi, phi = u * 2 * kPi;
    Vec3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    p = Scale(d, r);
    // Dividing by the radii follows the surface, where the plain direction would not: radii (2, 1,
    // 1) tilt (0.71, 0.71, 0) to (0.35, 0.71, 0). No radius may be 0.
    n = Vec3{d.x / r.x, d.y / r.y, d.z / r.z};
  });
  Finish(m);
  AddRoundLods(*m, segments, rings);
  return m;
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int capRings) {
  auto m = std::make_shared<Mesh>();
  // The height includes both caps: radius 0.5 and height 2 leave half = 0.5. A height below the
  // diameter gives a plain sphere.
  float half = std::max(0.0f, height * 0.5f - radius);
  int rows = capRings * 2 + 1;  // the middle row is the straight part
  Grid(*m, segments, rows, [&](float u, float v, Vec3& p, Vec3& n) {
    // Rounding recovers the row number; cutting off the fraction could land one row lower.
    int row = static_cast<int>(std::lround(v * rows));
    float theta;
    float offset;
    if (row <= capRings) {  // bottom cap: theta from pi to pi/2
      theta = kPi - (kPi * 0.5f) * row / capRings;
      offset = -half;
    } else {
      // With capRings = 4, rows 4 and 5 both lie at pi/2, at opposite ends of the straight part,
      // and row 9 reaches the top pole.
      theta = (kPi * 0.5f) * (1.0f - float(row - capRings - 1) / capRings);
      offset = half;
    }
    float phi = u * 2 * kPi;
    Vec3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    p = d * radius + Vec3{0, offset, 0};
    n = d;
  });
  Finish(m);
  // Coarser levels keep the two rows where the caps meet the straight part. The curve that
  // shows the chords has the capsule's radius, not the bounding sphere's half height.
  const float bounding = std::max(radius, height * 0.5f) / std::max(radius, 1e-6f);
  for (int step : {2, 4}) {
    if (segments / step < 6 || capRings / step < 1) break;
    // With capRings = 4 and step 2 the kept rows are 0, 2, 4 and 5, 7, 9.
    std::vector<int> rowsKept = Every(capRings, step);
    for (int r : Every(capRings, step)) rowsKept.push_back(capRings + 1 + r);
    // One cap's rings span a quarter circle, hence the factor of 4 for a full one.
    float round = std::min(static_cast<float>(segments) / step, 4.0f * capRings / step);
    m->AddGridLod(segments, Every(segments, step), rowsKept, MaxRadiusFor(round) * bounding);
  }
  m->Trim();
  return m;
}

std::shared_ptr<Mesh> Mesh::Box(Vec3 size) {
  auto m = std::make_shared<Mesh>();
  Vec3 h = size * 0.5f;
  const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : axes) {
    // Up must not be parallel to the normal, or the cross product below would be zero.
    Vec3 up = std::fabs(n.y) > 0.5f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Vec3 right = Cross(up, n);
    uint32_t base = static_cast<uint32_t>(m->positions.size());
    for (int k = 0; k < 4; ++k) {
      float sx = (k == 1 || k == 2) ? 1.0f : -1.0f, sy = k >= 2 ? 1.0f : -1.0f;
      // Corners are laid out on a cube from -1 to 1 and then scaled by the half size. Faces share
      // no vertices, so edges stay hard and each face has the full uv square.
      Vec3 p = n + right * sx + up * sy;
      m->positions.push_back(Scale(p, h));
      m->normals.push_back(n);
      m->uvs.push_back({sx * 0.5f + 0.5f, sy * 0.5f + 0.5f});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
  }
  return Finish(m);
}

std::shared_ptr<Mesh> Mesh::RoundedBox(Vec3 size, float radius, int seg) {
  auto m = std::make_shared<Mesh>();
  Vec3 h = size * 0.5f;
  // A radius above half the shortest side would turn the inner box inside out.
  radius = std::clamp(radius, 0.0f, std::min({h.x, h.y, h.z}));
  seg = std::max(seg, 1);
  // Each face is a grid whose lines sit on the flat part's edges and then step around the
  // rounded band; every grid point is pushed onto the rounded surface.
  auto coords = [&](float half) {
    std::vector<float> c;
    float inner = half - radius;
    // For half = 1, radius = 0.2 and seg = 2 the lines are -1, -0.94, -0.8, 0.8, 0.94 and 1.
    for (int k = 0; k <= seg; ++k) c.push_back(-inner - radius * std::cos(kPi * 0.5f * k / seg));
    for (int k = 0; k <= seg; ++k) c.push_back(inner + radius * std::sin(kPi * 0.5f * k / seg));
    return c;
  };
  const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  Vec3 inner{h.x - radius, h.y - radius, h.z - radius};
  for (const Vec3& n : axes) {
    Vec3 up = std::fabs(n.y) > 0.5f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Vec3 right = Cross(up, n);
    float hr = std::fabs(Dot(right, h)), hu = std::fabs(Dot(up, h)), hn = std::fabs(Dot(n, h));
    std::vector<float> cu = coords(hr), cv = coords(hu);
    uint32_t base = static_cast<uint32_t>(m->positions.size());
    int cols = static_cast<int>(cu.size()), rows = static_cast<int>(cv.size());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        Vec3 p = right * cu[c] + up * cv[r] + n * hn;
        // The nearest point of the inner box is the centre of the rounding. On the flat part the
        // offset from it runs along the face normal; at edges and corners it leans outward.
        Vec3 in{std::clamp(p.x, -inner.x, inner.x), std::clamp(p.y, -inner.y, inner.y),
                std::clamp(p.z, -inner.z, inner.z)};
        Vec3 d = (p - in).Normalized();
        // With radius 0 the point lies on the inner box and has no direction of its own.
        if (radius <= 0 || d.Length() < 0.5f) d = n;
        m->positions.push_back(in + d * radius);
        m->normals.push_back(d);
        m->uvs.push_back({(cu[c] / hr) * 0.5f + 0.5f, (cv[r] / hu) * 0.5f + 0.5f});
      }
    for (int r = 0; r + 1 < rows; ++r)
      for (int c = 0; c + 1 < cols; ++c) {
        // Here cols counts vertices, not cells as in Grid, so it is the stride itself.
        uint32_t i0 = base + r * cols + c, i1 = i0 + 1, i2 = i0 + cols, i3 = i2 + 1;
        for (uint32_t i : {i0, i1, i3, i0, i3, i2}) m->indices.push_back(i);
      }
  }
  Finish(m);
  // Coarser levels step round the corners in fewer chords (down to one, a bevel). A corner's
  // chord strays from the arc by radius (1 - cos(half its angle)); the level holds while that
  // stays within a pixel, counted against the box's bounding radius that levels are chosen by.
  const float bounding = h.Length();
  if (radius > 0 && seg >= 2) {
    int last = 1;
    // seg = 4 gives levels of 2 chords and 1 chord per corner; seg = 2 gives just the bevel, as
    // the repeated step is skipped.
    for (int step : {2, seg}) {
      if (step <= last) continue;
      last = step;
      std::vector<int> kept;
      for (int k = 0; k < seg; k += step) kept.push_back(k);
      kept.push_back(seg);
      for (int k = 0; k < seg; k += step) kept.push_back(seg + 1 + k);
      kept.push_back(2 * seg + 1);
      const float chords = static_cast<float>((seg + step - 1) / step);
      // For a cube of half size 1 with radius 0.2, a bevel strays by about 0.059, so it holds up
      // to about 30 pixels.
      const float stray = radius * (1 - std::cos(kPi * 0.25f / chords));
      const float maxPx = kSilhouettePx * bounding / std::max(stray, 1e-6f);
      const int n = 2 * seg + 1;  // quads along a face's side
      // The first face opens the level and the other five extend it. With seg = 4 a face has 10 x
      // 10 vertices, so face 2 starts at vertex 200.
      for (int face = 0; face < 6; ++face)
        m->AddGridLod(n, kept, kept, maxPx, static_cast<uint32_t>(face * (n + 1) * (n + 1)), face > 0);
    }
  }
  m->Trim();
  return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments, bool caps) {
  auto m = std::make_shared<Mesh>();
  float hh = height * 0.5f;
  Grid(*m, segments, 1, [&](float u, float v, Vec3& p, Vec3& n) {
    float a = u * 2 * kPi;
    n = {std::cos(a), 0, std::sin(a)};
    p = Vec3{n.x * radius, -hh + v * height, n.z * radius};
  });
  if (caps) {
    // Both caps are wound alike here; Finish turns the one that disagrees with its normal.
    DiscFan(*m, {0, hh, 0}, {0, 1, 0}, radius, segments, true);
    DiscFan(*m, {0, -hh, 0}, {0, -1, 0}, radius, segments, true);
  }
  return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
  auto m = std::make_shared<Mesh>();
  // The normal rises by radius / height, which makes it perpendicular to the side: radius 1 and
  // height 2 give 0.5. The floor avoids dividing by a zero height.
  float slope = radius / std::max(height, 1e-5f);
  Grid(*m, segments, 1, [&](float u, float v, Vec3& p, Vec3& n) {
    float a = u * 2 * kPi;
    Vec3 d{std::cos(a), 0, std::sin(a)};
    float r = radius * (1 - v);
    p = Vec3{d.x * r, v * height, d.z * r};
    n = Vec3{d.x, slope, d.z};
  });
  DiscFan(*m, {0, 0, 0}, {0, -1, 0}, radius, segments, true);
  return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Torus(float R, float r, int segments, int sides) {
  auto m = std::make_shared<Mesh>();
  Grid(*m, segments, sides, [&](float u, float v, Vec3& p, Vec3& n) {
    float a = u * 2 * kPi, b = v * 2 * kPi;
    Vec3 d{std::cos(a), 0, std::sin(a)};
    // b = 0 points away from the ring's axis and b = pi towards it; the same vector also places
    // the point on the tube.
    n = d * std::cos(b) + Vec3{0, std::sin(b), 0};
    p = d * R + n * r;
  });
  Finish(m);
  // Coarser levels take every other segment round the ring and round the tube, each only while
  // both circles keep within a pixel (the tube's share of the bounding radius is r / (R + r)).
  const float tubeShare = r / std::max(R + r, 1e-6f);
  // Halves the step until enough chords remain: 12 sides at step 4 would leave 3, so step 2 is
  // used.
  auto largest = [](int step, int count, int least) {
    while (step > 1 && count / step < least) step /= 2;
    return step;
  };
  int lastCol = 1, lastRow = 1;
  for (int step : {2, 4}) {
    const int colStep = largest(step, segments, 8), rowStep = largest(step, sides, 4);
    // Small counts can cut both steps back to the previous pair, and the level would be a
    // duplicate.
    if (colStep == lastCol && rowStep == lastRow) continue;
    lastCol = colStep, lastRow = rowStep;
    const float maxPx = std::min(MaxRadiusFor(static_cast<float>(segments) / colStep),
                                 MaxRadiusFor(static_cast<float>(sides) / rowStep) / tubeShare);
    m->AddGridLod(segments, Every(segments, colStep), Every(sides, rowStep), maxPx);
  }
  m->Trim();
  return m;
}

std::shared_ptr<Mesh> Mesh::Plane(Vec2 size, int subdivisions, Vec2 uvScale) {
  auto m = std::make_shared<Mesh>();
  subdivisions = std::max(subdivisions, 1);
  Grid(*m, subdivisions, subdivisions, [&](float u, float v, Vec3& p, Vec3& n) {
    p = {(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y};
    n = {0, 1, 0};
  }, uvScale);
  return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Quad(Vec2 size, Vec2 uvScale) {
  auto m = std::make_shared<Mesh>();
  Grid(*m, 1, 1, [&](float u, float v, Vec3& p, Vec3& n) {
    p = {(u - 0.5f) * size.x, (v - 0.5f) * size.y, 0};
    // The normal decides the winding in Finish, so the front faces -z, as in Disc.
    n = {0, 0, -1};
  }, uvScale);
  return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Disc(float radius, int segments) {
  auto m = std::make_shared<Mesh>();
  DiscFan(*m, {0, 0, 0}, {0, 0, -1}, radius, segments, false);
  return Finish(m);
}

// Leaves the vertex array bound for drawing. Returns false, binding nothing, without a context or
// when there are no vertices or indices.
bool Mesh::Bind() {
  if (!gl::Available() || positions.empty() || indices.empty()) return false;
  auto& g = gl::f;
  // Names from an older context are overwritten, not deleted, since they mean nothing in this one.
  // The new buffers are empty, so a full upload has to follow.
  if (!vao_ || gpuGeneration_ != gl::Generation()) {
    g.GenVertexArrays(1, &vao_);
    g.GenBuffers(1, &vbo_);
    g.GenBuffers(1, &ibo_);
    gpuGeneration_ = gl::Generation();
    dirty_ = true;
  }
  // Bound before the buffers, because the vertex array records the index buffer and the attribute
  // layout.
  g.BindVertexArray(vao_);
  if (dirty_) {
    if (normals.size() != positions.size()) RecalculateNormals();
    struct V {
      float p[3], n[3], uv[2];
      uint8_t c[4];
    };
    std::vector<V> data(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      V& v = data[i];
      v.p[0] = positions[i].x; v.p[1] = positions[i].y; v.p[2] = positions[i].z;
      v.n[0] = normals[i].x; v.n[1] = normals[i].y; v.n[2] = normals[i].z;
      Vec2 uv = i < uvs.size() ? uvs[i] : Vec2{};
      v.uv[0] = uv.x; v.uv[1] = uv.y;
      Color c = i < colors.size() ? colors[i] : Color::White();
      // Clamped before scaling, so values outside 0 to 1 cannot wrap round in a byte; 0.5 becomes
      // 128.
      auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
      v.c[0] = byte(c.r); v.c[1] = byte(c.g); v.c[2] = byte(c.b); v.c[3] = byte(c.a);
    }
    g.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(V)), data.data(), GL_STATIC_DRAW);
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    // The coarser levels follow the full index list (dropped once the indices changed).
    const size_t lodCount = LodsValid() ? lodIndices_.size() : 0;
    // Reserves room for both lists, then fills it in two parts: with 1800 full indices of 4 bytes
    // the levels begin at byte 7200, matching the firstIndex set in AddGridLod.
    g.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>((indices.size() + lodCount) * 4), nullptr,
                 GL_STATIC_DRAW);
    g.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(indices.size() * 4), indices.data());
    if (lodCount)
      g.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4),
                      static_cast<GLsizeiptr>(lodCount * 4), lodIndices_.data());
    // The pointer call takes the buffer bound to GL_ARRAY_BUFFER at that moment, so vbo_ must
    // still be bound; off is a byte offset into it.
    auto attr = [&](int loc, int n, GLenum type, bool norm, size_t off) {
      g.EnableVertexAttribArray(loc);
      g.VertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, sizeof(V), reinterpret_cast<void*>(off));
    };
    attr(0, 3, GL_FLOAT, false, offsetof(V, p));
    attr(1, 3, GL_FLOAT, false, offsetof(V, n));
    attr(2, 2, GL_FLOAT, false, offsetof(V, uv));
    attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(V, c));
    dirty_ = false;
  }
  return true;
}

}  // namespace pk
