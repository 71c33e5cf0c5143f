#include "engine/core/world.h"
namespace pufkin {
void BuildCatchScene(pk::World&) {}
}  // namespace pufkin
