/*
 * Writes a mesh renderer's vertex count and its materials' names, colours and qualities to JSON.
 */
#include "engine/render/mesh_renderer.h"

#include <nlohmann/json.hpp>

namespace pk {

void MeshRenderer::Dump(nlohmann::json& out) const {
  out["vertices"] = mesh ? mesh->positions.size() : 0;
  nlohmann::json mats = nlohmann::json::array();
  for (const auto& m : materials) {
    // An empty slot still adds a null, so array positions match material indices.
    if (!m) {
      mats.push_back(nullptr);
      continue;
    }
    Color c = m->color();
    mats.push_back({{"name", m->name}, {"color", {c.r, c.g, c.b, c.a}},
                    {"quality", m->quality == GraphicsQuality::High ? "high" : "low"}});
  }
  out["materials"] = std::move(mats);
}

}  // namespace pk
