/*
 * Bakes meshes that share a material into one mesh under the root. It gathers the renderers, skips
 * those that cannot or should not be merged, groups the rest by material pointer, then gives each
 * group of two or more a new child object holding the combined mesh.
 */
#include "engine/render/static_batch.h"

#include <algorithm>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"

namespace pk {

size_t MergeStaticMeshes(Object& root, const StaticBatchOptions& options) {
  std::vector<MeshRenderer*> renderers;
  root.GetComponentsInChildren<MeshRenderer>(renderers, false);
  struct Group {
    MaterialPtr material;
    std::vector<MeshRenderer*> parts;
  };
  std::vector<Group> groups;
  for (MeshRenderer* mr : renderers) {
    if (!mr->enabled() || !mr->mesh || mr->materials.size() != 1 || !mr->materials[0]) continue;
    bool left = false;
    // Walks up from the part and stops before root, so listing root itself in `leave` has no
    // effect.
    for (const Object* o = &mr->object(); o && o != &root && !left; o = o->parent())
      left = std::find(options.leave.begin(), options.leave.end(), o) != options.leave.end();
    if (left) continue;
    const Mesh& mesh = *mr->mesh;
    if (mesh.SubMeshCount() != 1 || mesh.indices.empty() || mr->materials[0]->transparent) continue;
    // With the default of 300, a mesh of 900 indices (300 triangles) still merges and one of 903
    // keeps its own renderer.
    if (mesh.hasLods() && mesh.indices.size() / 3 > options.keepLodMeshesAboveTriangles) continue;
    auto same = [&](const Group& g) { return g.material == mr->materials[0]; };
    auto it = std::find_if(groups.begin(), groups.end(), same);
    if (it == groups.end()) it = groups.insert(groups.end(), Group{mr->materials[0], {}});
    it->parts.push_back(mr);
  }
  size_t merged = 0;
  for (Group& group : groups) {
    // A lone part would save no draw call, so it keeps its renderer and is not counted.
    if (group.parts.size() < 2) continue;
    // The batch sits at the middle of its parts' origins, so sorting by distance still works.
    Vec3 middle;
    for (MeshRenderer* mr : group.parts) middle += mr->object().position();
    middle = middle / static_cast<float>(group.parts.size());
    Object* batch = root.world().CreateObject("StaticBatch", &root);
    batch->localPosition = root.InverseTransformPoint(middle);
    // Taken after the position is set, so vertices go from part to world to batch with the final
    // placement.
    const Mat4 toBatch = batch->WorldMatrix().Inverse();
    auto mesh = std::make_shared<Mesh>();
    for (MeshRenderer* mr : group.parts) {
      mesh->Append(*mr->mesh, toBatch * mr->object().WorldMatrix());
      mr->SetEnabled(false);
      ++merged;
    }
    mesh->Trim();
    batch->AddComponent<MeshRenderer>(std::move(mesh), group.material);
  }
  return merged;
}

}  // namespace pk
