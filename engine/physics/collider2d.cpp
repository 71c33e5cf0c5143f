/*
 * Turns a circle, box or point outline into world-space shapes and answers bounds and point
 * queries from them. Each query computes the shape afresh from the object's current matrix, so it
 * does not depend on registration. Outlines are made counter-clockwise, thinned, then kept whole
 * or cut into triangles; the steps after the winding fix rely on that order. Enabling and
 * disabling only register and unregister the collider.
 */
#include "engine/physics/collider2d.h"

#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics2d_internal.h"

namespace pk {

namespace {

constexpr float kMinEdge = 0.01f;    // Box2D welds closer points and rejects what is left
constexpr float kMinArea = 1e-4f;
constexpr float kMinRadius = 0.005f;

// Twice the signed area of triangle o, a, b, positive when b lies left of the line from o to a:
// (0,0), (1,0), (0,1) gives 1.
float Cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Shoelace sum: positive for counter-clockwise outlines, negative for clockwise ones, 0 for an
// empty list.
float SignedArea(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    Vec2 u = p[i], v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a * 0.5f;
}

// Drops repeated and collinear points of a counter-clockwise outline.
std::vector<Vec2> Clean(const std::vector<Vec2>& in) {
  std::vector<Vec2> p;
  for (Vec2 v : in)
    if (p.empty() || (v - p.back()).Length() >= kMinEdge) p.push_back(v);
  while (p.size() > 1 && (p.front() - p.back()).Length() < kMinEdge) p.pop_back();
  bool removed = true;
  // Erasing a point changes its neighbours' corners, so the scan restarts after each removal. It
  // stops at three points, leaving a flat triangle for Usable to reject.
  while (removed && p.size() > 3) {
    removed = false;
    for (size_t i = 0; i < p.size(); ++i) {
      Vec2 a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
      if (std::fabs(Cross2(a, b, c)) < 1e-7f) {
        p.erase(p.begin() + static_cast<long>(i));
        removed = true;
        break;
      }
    }
  }
  return p;
}

// Expects counter-clockwise order, where a negative cross product means a right turn, that is, a
// dent. Straight corners pass.
bool IsConvex(const std::vector<Vec2>& p) {
  for (size_t i = 0; i < p.size(); ++i)
    if (Cross2(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) < 0) return false;
  return true;
}

// Needs a counter-clockwise triangle. Points on an edge count as inside, so a vertex that merely
// touches a candidate ear blocks it.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a simple counter-clockwise polygon.
std::vector<std::vector<Vec2>> Triangulate(std::vector<Vec2> p) {
  std::vector<std::vector<Vec2>> out;
  while (p.size() > 3) {
    bool clipped = false;
    for (size_t i = 0; i < p.size(); ++i) {
      size_t ia = (i + p.size() - 1) % p.size(), ic = (i + 1) % p.size();
      Vec2 a = p[ia], b = p[i], c = p[ic];
      // A dented or straight corner cannot be an ear.
      if (Cross2(a, b, c) <= 0) continue;
      bool ear = true;
      for (size_t j = 0; j < p.size() && ear; ++j)
        if (j != ia && j != i && j != ic && InTriangle(p[j], a, b, c)) ear = false;
      if (!ear) continue;
      out.push_back({a, b, c});
      // Cutting off the tip leaves a polygon with one point fewer, so five points give two clipped
      // ears plus the final triangle.
      p.erase(p.begin() + static_cast<long>(i));
      clipped = true;
      break;
    }
    if (!clipped) return out;  // self-intersecting outline: keep what was clipped
  }
  out.push_back(p);
  return out;
}

// The area is signed, so clockwise pieces fail too. All pairs are compared because points that are
// not neighbours can also be close enough to weld.
bool Usable(const std::vector<Vec2>& p) {
  if (p.size() < 3 || SignedArea(p) < kMinArea) return false;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = i + 1; j < p.size(); ++j)
      if ((p[i] - p[j]).Length() < kMinEdge) return false;
  return true;
}

}  // namespace

Collider2D::WorldShape Collider2D::ComputeWorldShape() const {
  WorldShape ws;
  const Object& o = object();
  Mat4 m = o.WorldMatrix();
  // The offset is added in local space, so it turns and scales with the object; the world z is
  // dropped.
  auto toWorld = [&](Vec2 p) {
    Vec3 w = m.TransformPoint({p.x + offset.x, p.y + offset.y, 0});
    return Vec2{w.x, w.y};
  };
  std::vector<Vec2> outline;
  switch (kind()) {
    case Kind::Circle: {
      Vec3 s = o.lossyScale();
      ws.isCircle = true;
      ws.circleCenter = toWorld({0, 0});
      // A circle cannot become an ellipse, so the larger axis scale wins: radius 0.5 under scale
      // (2, -3) gives 1.5.
      ws.circleRadius = std::fabs(static_cast<const CircleCollider2D*>(this)->radius) *
                        std::max(std::fabs(s.x), std::fabs(s.y));
      // Clearing the flag leaves a shape with neither circle nor polygons, which callers treat as
      // empty.
      if (ws.circleRadius < kMinRadius) ws.isCircle = false;
      return ws;
    }
    case Kind::Box: {
      Vec2 h = static_cast<const BoxCollider2D*>(this)->size * 0.5f;
      outline = {toWorld({-h.x, -h.y}), toWorld({h.x, -h.y}), toWorld({h.x, h.y}), toWorld({-h.x, h.y})};
      break;
    }
    case Kind::Polygon:
      for (Vec2 p : static_cast<const PolygonCollider2D*>(this)->points) outline.push_back(toWorld(p));
      break;
  }
  // A mirroring scale, or points listed clockwise, gives a negative area; the convexity test and
  // ear clipping need the opposite winding.
  if (SignedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
  outline = Clean(outline);
  if (outline.size() < 3) return ws;
  std::vector<std::vector<Vec2>> pieces;
  // Box2D limits the vertices of one polygon, so even a convex outline is triangulated when it has
  // more.
  if (outline.size() <= b2_maxPolygonVertices && IsConvex(outline)) pieces.push_back(outline);
  else pieces = Triangulate(outline);
  for (auto& piece : pieces)
    if (Usable(piece)) ws.polygons.push_back(std::move(piece));
  return ws;
}

Bounds Collider2D::bounds() const {
  WorldShape ws = ComputeWorldShape();
  float z = object().position().z;
  if (ws.isCircle) {
    Vec2 c = ws.circleCenter;
    float r = ws.circleRadius;
    return {{c.x - r, c.y - r, z}, {c.x + r, c.y + r, z}};
  }
  if (ws.polygons.empty()) {
    Vec3 p = object().position();
    return {p, p};
  }
  // Starts inside out so that the first point replaces both corners.
  Bounds b{{INFINITY, INFINITY, z}, {-INFINITY, -INFINITY, z}};
  for (auto& poly : ws.polygons)
    for (Vec2 p : poly) {
      b.min.x = std::min(b.min.x, p.x);
      b.min.y = std::min(b.min.y, p.y);
      b.max.x = std::max(b.max.x, p.x);
      b.max.y = std::max(b.max.y, p.y);
    }
  return b;
}

bool Collider2D::OverlapPoint(Vec2 p) const {
  WorldShape ws = ComputeWorldShape();
  if (ws.isCircle) return (p - ws.circleCenter).Length() <= ws.circleRadius;
  for (auto& poly : ws.polygons) {
    bool inside = true;
    // Each piece is convex and counter-clockwise, so a point right of any edge is outside; points
    // on an edge count as inside.
    for (size_t i = 0; i < poly.size() && inside; ++i)
      if (Cross2(poly[i], poly[(i + 1) % poly.size()], p) < 0) inside = false;
    if (inside) return true;
  }
  return false;
}

RigidBody2D* Collider2D::attachedRigidbody() const {
  return rec_.value && rec_.value->owner ? rec_.value->owner->rb : nullptr;
}

Collider2D::~Collider2D() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void Collider2D::OnEnable() { world().EnsureService<Physics2D>().Register(*this); }
void Collider2D::OnDisable() {
  if (rec_.value) rec_.value->physics->Unregister(*this);
}
void Collider2D::OnDestroy() { OnDisable(); }

void Collider2D::Dump(nlohmann::json& out) const {
  out["isTrigger"] = isTrigger;
  Bounds b = bounds();
  out["bounds"] = {b.min.x, b.min.y, b.max.x, b.max.y};
}

}  // namespace pk
