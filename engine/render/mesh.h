#pragma once
// Triangle meshes and the procedural shapes the game's models are built from (the bear is
// spheres, ellipsoids and capsules; the room is boxes, planes and cylinders).
//
// World axes: x right, y up, z forward (away from a default camera). Triangles wind so that
// Cross(b - a, c - a) points out of the surface. Uv (0,0) is the bottom left of a texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace pk {

struct SubMesh {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

class Mesh {
 public:
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;   // one per position (empty: computed on upload)
  std::vector<Vec2> uvs;       // one per position or empty
  std::vector<Color> colors;   // one per position or empty (white)
  std::vector<uint32_t> indices;
  // Index ranges drawn with the renderer's materials[i]; empty = one part of all indices.
  std::vector<SubMesh> submeshes;

  Mesh() = default;
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  size_t SubMeshCount() const { return submeshes.empty() ? 1 : submeshes.size(); }
  SubMesh GetSubMesh(size_t i) const;
  // Smooth normals from the triangles (area weighted).
  void RecalculateNormals();
  // Adds `other` transformed by `m` (as one more submesh when asSubMesh, else into the last one).
  void Append(const Mesh& other, const Mat4& m = Mat4::Identity(), bool asSubMesh = false);
  void SetColor(Color c);  // every vertex
  // Axis-aligned bounds in mesh space.
  void Bounds(Vec3& min, Vec3& max) const;
  // A sphere round every vertex, in mesh space: the renderer leaves out parts whose sphere is off
  // the screen. Kept until the mesh changes (MarkDirty, or vertices added).
  void BoundingSphere(Vec3& center, float& radius) const;
  // Bounds() kept the same way, for what the renderer asks of every part each frame.
  void BoundingBox(Vec3& min, Vec3& max) const;

  // Level of detail. The round builders (Sphere, Ellipsoid, Capsule, Torus, RoundedBox) add
  // coarser versions of their grids for draws that cover few pixels: index ranges over the same
  // vertices, kept after `indices` in the GPU buffer, so later edits to positions, normals or
  // colours carry over. A level is used while the shape's radius on screen is at most
  // `maxRadiusPx`, chosen so that its silhouette stays within a pixel of the full mesh. Editing
  // the indices or adding submeshes drops back to the full mesh.
  struct Lod {
    SubMesh range;
    float maxRadiusPx = 0;
  };
  // The index range to draw for a shape `radiusPx` pixels in radius on screen (the full mesh
  // when no coarser level fits or the mesh changed shape since the levels were made).
  SubMesh LodFor(float radiusPx) const;
  bool hasLods() const { return !lods_.empty() && LodsValid(); }
  const std::vector<Lod>& lods() const { return lods_; }
  // The levels' triangles (uploaded after `indices`; a level's range counts from there).
  const std::vector<uint32_t>& lodIndices() const { return lodIndices_; }
  // The bounding sphere the levels are chosen by, in mesh space.
  Vec3 lodCenter() const { return lodCenter_; }
  float lodRadius() const { return lodRadius_; }
  // Adds one coarser level of a (cols+1) x (rows+1) vertex grid that starts at `firstVertex`,
  // keeping the given grid columns and rows (each list ascending, first and last included). With
  // `extendLast` the grid's triangles join the last level instead (a shape of several grids).
  void AddGridLod(int cols, const std::vector<int>& keptCols, const std::vector<int>& keptRows,
                  float maxRadiusPx, uint32_t firstVertex = 0, bool extendLast = false);
  // Gives back what the arrays hold beyond their size (a builder's growth by doubling): a mesh
  // keeps its arrays for as long as it lives, drawn or not.
  void Trim();
  // Call after editing the arrays so the GPU copy is refreshed.
  void MarkDirty() {
    dirty_ = true;
    ++revision_;
  }
  // Counts MarkDirty calls: the renderer keeps a picture of parts whose meshes do not change.
  uint32_t revision() const { return revision_; }

  // --- builders (centred on the origin unless said otherwise)
  static std::shared_ptr<Mesh> Sphere(float radius, int segments = 32, int rings = 20);
  static std::shared_ptr<Mesh> Ellipsoid(Vec3 radii, int segments = 32, int rings = 20);
  // Along y; `height` is the total height including both caps.
  static std::shared_ptr<Mesh> Capsule(float radius, float height, int segments = 24, int capRings = 8);
  static std::shared_ptr<Mesh> Box(Vec3 size);
  static std::shared_ptr<Mesh> RoundedBox(Vec3 size, float radius, int cornerSegments = 4);
  // Along y, with caps.
  static std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments = 32, bool caps = true);
  // Base on y = 0 pointing up.
  static std::shared_ptr<Mesh> Cone(float radius, float height, int segments = 32);
  // In the xz plane (ring around y).
  static std::shared_ptr<Mesh> Torus(float majorRadius, float minorRadius, int segments = 32, int sides = 16);
  // Flat in xz, facing up (+y): floors. uvScale repeats the texture.
  static std::shared_ptr<Mesh> Plane(Vec2 size, int subdivisions = 1, Vec2 uvScale = {1, 1});
  // Flat in xy, facing -z (towards a camera looking along +z): walls, cards, pictures.
  static std::shared_ptr<Mesh> Quad(Vec2 size, Vec2 uvScale = {1, 1});
  // Flat in xy facing -z.
  static std::shared_ptr<Mesh> Disc(float radius, int segments = 32);

  // --- GL side (engine/render only): binds the vertex array, uploading when stale.
  bool Bind();

 private:
  bool LodsValid() const {
    return submeshes.empty() && indices.size() == lodBaseIndices_ && positions.size() == lodBaseVertices_;
  }

  std::vector<uint32_t> lodIndices_;
  std::vector<Lod> lods_;
  size_t lodBaseIndices_ = 0, lodBaseVertices_ = 0;
  Vec3 lodCenter_;
  float lodRadius_ = 0;
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
  uint64_t gpuGeneration_ = 0;
  uint32_t revision_ = 0;
  bool dirty_ = true;
  void KeepBounds() const;  // works out the kept box and sphere again when the mesh changed
  mutable Vec3 sphereCenter_, boxMin_, boxMax_;
  mutable float sphereRadius_ = -1;  // < 0: not worked out yet
  mutable uint32_t boundsRevision_ = 0;
  mutable size_t boundsVertices_ = 0;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace pk
