#pragma once
// How the runner and the catch game end: the scene's shared game-over screen opens with the
// score, the coins (which it pays at once) and the restart. A scene without that screen still
// pays the coins and goes back to the room, so a game never ends in nothing.
#include <functional>

namespace pk {
class World;
}

namespace pufkin {

void OpenPlayGameOver(pk::World& world, int score, int coins, std::function<void()> restartAct);

}  // namespace pufkin
