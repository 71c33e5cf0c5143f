#pragma once
// A round part that softly darkens the plush surfaces around it (the body under the head, the
// belly beside the arms): a cheap stand-in for ambient occlusion where parts meet. The renderer
// uses the first four it finds; only materials with `_Fur` above 0 are shaded by them.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace pk {

class SoftOccluder final : public Component {
 public:
  Vec3 center;         // in the object's space
  float radius = 0.5f;  // in the object's space (scaled by its largest axis)

  std::string TypeName() const override { return "SoftOccluder"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pk
