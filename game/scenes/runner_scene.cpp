#include "engine/core/world.h"
namespace pufkin {
void BuildRunnerScene(pk::World&) {}
}  // namespace pufkin
