#pragma once
// The mini-games in the room: the closed box and the toy box on the fun action, the game pages
// below the room, the games screen, the game-over screen and the page games' controls.
namespace pk {
class Object;
}

namespace pufkin {

struct RoomParts;
class WindowGameOver;

void BuildRoomMinigames(RoomParts& parts);

// The shared game-over screen, closed, on `canvas` (every scene with a game builds one).
WindowGameOver* BuildWindowGameOver(pk::Object& canvas);

}  // namespace pufkin
