#pragma once
// The room's way into the doll scene: a door among the side buttons of the gameplay screen.
namespace pufkin {
struct RoomParts;
void BuildRoomPlay3d(RoomParts& parts);
}  // namespace pufkin
