#pragma once
// The shop in the room: its screen on the room's canvas with the foods and backgrounds from
// content/shop/, the door to it on the gameplay screen, and the background page's walls.
namespace pufkin {

struct RoomParts;

void BuildRoomShop(RoomParts& parts);

}  // namespace pufkin
