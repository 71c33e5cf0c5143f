#pragma once
// Draws a mesh at its object's transform; submesh i uses materials[i] (the last material serves
// any further submeshes), the way the bear's eyes carry the blinking eye texture as material 1.
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace pk {

class MeshRenderer final : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(MeshPtr mesh, MaterialPtr material) : mesh(std::move(mesh)), materials{std::move(material)} {}

  MeshPtr mesh;
  std::vector<MaterialPtr> materials;

  // The first material (null when none).
  Material* material() const { return materials.empty() ? nullptr : materials[0].get(); }
  Material* material(size_t i) const { return i < materials.size() ? materials[i].get() : nullptr; }
  void SetMaterial(MaterialPtr m) { SetMaterial(0, std::move(m)); }
  void SetMaterial(size_t i, MaterialPtr m) {
    if (materials.size() <= i) materials.resize(i + 1);
    materials[i] = std::move(m);
  }

  // The renderer's own record (engine/render only): how the part was drawn last frame and for how
  // many frames since nothing about it has changed. Parts still long enough are drawn once into a
  // kept picture instead of every frame.
  struct Stillness {
    uint64_t signature = 0;
    uint32_t frames = 0;
  };
  Stillness stillness;

  std::string TypeName() const override { return "MeshRenderer"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pk
