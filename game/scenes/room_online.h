#pragma once
// The online screens of the room: the chat, the nickname dialog, the promo-code screen and the
// administrator's promo-code page, with the game-server client's settings.
namespace pufkin {

struct RoomParts;

void BuildRoomOnline(RoomParts& parts);

}  // namespace pufkin
