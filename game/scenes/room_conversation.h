#pragma once
// Talking with Pufkin in the room: the phrase book component, the typing bar with its send
// button, voice repeat, speech input and the question list.
namespace pufkin {

struct RoomParts;

void BuildRoomConversation(RoomParts& parts);

}  // namespace pufkin
