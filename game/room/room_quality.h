#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"

namespace pufkin {

// Switches the room's lit materials between the two graphics qualities (toon bands, rim and
// outline, or flat facets).
class RoomQuality final : public pk::Component {
 public:
  std::vector<pk::MaterialPtr> materials;
  void SetBest(bool best);
  bool best() const { return best_; }

 private:
  bool best_ = true;
};

}  // namespace pufkin
