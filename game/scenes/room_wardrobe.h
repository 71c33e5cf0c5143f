#pragma once
// The wardrobe's part of the room: the wardrobe screen with its 3D type buttons and the extra
// background looks, the tricks screen, the coins shop, the settings and the info screens.
namespace pufkin {

struct RoomParts;

void BuildRoomWardrobe(RoomParts& parts);

// Pieces of the same builder, one file each.
void BuildRoomBackgroundExtras(RoomParts& parts);
void BuildRoomTricks(RoomParts& parts);
void BuildRoomCoinShop(RoomParts& parts);
void BuildRoomSettings(RoomParts& parts);

}  // namespace pufkin
