#pragma once
// Merges the meshes of parts that never move into one mesh per material, so a room of many
// small props costs a handful of draw calls instead of one (and one outline) per part.
#include <cstddef>
#include <vector>

namespace pk {

class Object;

struct StaticBatchOptions {
  // Meshes with levels of detail and more triangles than this keep their own renderer: drawn
  // alone they get their coarser levels when small on screen, which saves more than the call.
  size_t keepLodMeshesAboveTriangles = 300;
  // Parts that change while the scene runs (switched on and off, moved): their renderers, and
  // those under them, are left as they are.
  std::vector<const Object*> leave;
};

// Every enabled, opaque, single-part MeshRenderer under `root` (active ones only; root itself
// included) is baked, at its current world placement, into a batch per material: a new child
// of `root` named "StaticBatch" placed at the middle of its parts (so draws still sort near to
// far). The originals stay as objects, their renderers disabled. Nothing under `root` may move,
// be switched or change mesh afterwards; materials may still change (quality, colour). Returns
// how many renderers were folded in.
size_t MergeStaticMeshes(Object& root, const StaticBatchOptions& options = {});

}  // namespace pk
