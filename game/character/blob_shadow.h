#pragma once
// The soft shadow under Pufkin that grounds him on the rug: it stays on the floor under his hips
// wherever he goes, and shrinks and fades as he rises off it (a jump, being carried, the ragdoll).
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Object;
class SpriteRenderer;
}  // namespace pk

namespace pufkin {

class BlobShadow final : public pk::Component {
 public:
  pk::Handle<pk::Object> hips;  // followed over the floor
  float restHeight = 0.62f;     // hips above the floor when he stands
  float alpha = 0.5f;           // darkness when he stands

  std::string TypeName() const override { return "BlobShadow"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;

 private:
  void Follow();
  pk::Handle<pk::SpriteRenderer> sprite_;
  float floorY_ = 0;
  float lift_ = 0;
};

// Builds the shadow under `root` (his feet's floor is root's height).
void AddBlobShadow(pk::Object& root, pk::Object& hips, float restHeight);

}  // namespace pufkin
