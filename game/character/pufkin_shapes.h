#pragma once
// The small shapes and pictures Pufkin's face is made of, built in code: tubes along curves for
// brows and mouth lines, domes for eyes and mouths, filled outlines for hearts, the blinking eye
// texture strip and the dirt splotches.
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace pufkin::shapes {

// An ellipsoid surface a face feature lies on (in the feature's own space).
struct Surface {
  pk::Vec3 center;
  pk::Vec3 radii{1, 1, 1};
  // z of the front (-z) side at (x, y); the centre's z when (x, y) is off the surface.
  float FrontZ(float x, float y) const;
};

// A round tube through the points (xy plane), `thickness` across, with round ends.
pk::MeshPtr PolyTube(const std::vector<pk::Vec2>& points, float thickness, int sides = 10);
// Points on an arc of a circle or ellipse (degrees, 0 = +x, counter-clockwise on screen).
std::vector<pk::Vec2> ArcPoints(pk::Vec2 center, pk::Vec2 radii, float startDeg, float endDeg, int count = 16);
// A dome over an ellipse in xy that bulges `depth` towards -z (towards the camera); the uvs map
// the ellipse's bounding box onto `uv` (so the blinking eye shows only a band of its texture).
pk::MeshPtr Lens(float rx, float ry, float depth, pk::Rect uv = {0, 0, 1, 1}, int rings = 8, int segments = 32);
// A filled outline (star-shaped around its centroid), domed by `bulge` towards -z.
pk::MeshPtr FilledOutline(const std::vector<pk::Vec2>& outline, float bulge);
std::vector<pk::Vec2> HeartOutline(float size, int count = 48);
// An open smiling mouth: a gently curved top edge and a round bottom.
std::vector<pk::Vec2> SmileOutline(float width, float height, float topCurve, int count = 40);

// Moves every vertex onto `surface` (the vertex's z becomes its height above the surface,
// negative = outwards) after shifting it by `offset` (whose z lifts it off the surface).
// With surfaceNormals the normals become the surface's, so a patch of fur shades like the head.
void Conform(pk::Mesh& mesh, const Surface& surface, pk::Vec3 offset, bool surfaceNormals = false);

// The eye strip: an open eye in the band v 0.25..0.5, closed eyes in v 0.52..0.77, transparent
// elsewhere. With uvs v 0.35..0.60 on the eye, offset (0, -0.1) shows the open eye and (0, 0.17)
// the closed one.
pk::TexturePtr EyeTexture();
inline constexpr pk::Rect kEyeUv{0, 0.35f, 1, 0.25f};
// A brown mud splotch with soft edges; each seed gives another shape.
pk::TexturePtr DirtTexture(uint32_t seed);

}  // namespace pufkin::shapes
