#pragma once
// The care actions in the room: feeding, the shower, sleep and the touch action on their action
// objects, and the fish that swim across the room. Built after the shop: feeding takes its foods
// from the shop's catalogue.
namespace pufkin {

struct RoomParts;

void BuildRoomCare(RoomParts& parts);

}  // namespace pufkin
