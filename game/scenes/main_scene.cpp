#include "engine/core/world.h"
#include "game/scenes/scenes.h"

namespace pufkin {

// The room: Pufkin, his care actions, the screens over him. Empty for now; each subsystem adds
// its objects here as it lands.
void BuildMainScene(pk::World& /*world*/) {}

}  // namespace pufkin
