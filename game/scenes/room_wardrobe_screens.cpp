// The tricks screen, the coins shop and the settings and info screens of the room.
#include "game/scenes/room_parts.h"
#include "game/scenes/room_wardrobe.h"

namespace pufkin {

void BuildRoomTricks(RoomParts&) {}
void BuildRoomCoinShop(RoomParts&) {}

}  // namespace pufkin
