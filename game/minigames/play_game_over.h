#pragma once
// How the runner and the catch game end until the shared game-over screen is in the game: the
// coins are paid at once (as that screen pays them when it opens), a log line says what was won,
// and the player goes back to the room. The game-over screen takes this function's place.
#include <functional>

namespace pk {
class World;
}

namespace pufkin {

void OpenPlayGameOver(pk::World& world, int score, int coins, std::function<void()> restartAct);

}  // namespace pufkin
