#include "engine/core/world.h"
#include "game/scenes/scenes.h"
#include "game/state/room_state.h"

namespace pufkin {

// The room: Pufkin, his care actions, the screens over him. Each subsystem adds its objects here
// as it lands.
void BuildMainScene(pk::World& world) {
  // The room controller and the needs; the character and screens plug into them.
  AddRoomState(world);
}

}  // namespace pufkin
