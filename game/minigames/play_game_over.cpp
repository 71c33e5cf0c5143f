/*
 * Ends a game through the scene's game-over screen, or, where there is none, pays the coins and
 * loads the main scene itself.
 */
#include "game/minigames/play_game_over.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/state/save_manager.h"
#include "game/state/scene_indices.h"
#include "game/minigames/window_game_over.h"
#include "game/ui/loading_manager.h"
#include "game/ui/windows.h"

namespace pufkin {

void OpenPlayGameOver(pk::World& world, int score, int coins, std::function<void()> restartAct) {
  if (WindowGameOver* over = Windows::GetWindow<WindowGameOver>(world)) {
    pk::Log::Info("Game over: score ", score, ", coins ", coins);
    over->Open(score, coins, std::move(restartAct));
    return;
  }
  // WindowGameOver::Open pays the coins itself, so they are added here only on the path without a
  // screen. The restart callback is not used on this path.
  if (coins > 0) SaveManager::SetCoinsCount(SaveManager::coinsCount() + coins);
  pk::Log::Info("Game over: score ", score, ", coins ", coins, "; back to the room");
  if (LoadingManager* loading = LoadingManager::Instance.Get())
    loading->LoadScene(std::string(kMainSceneName), LoadingManager::kLoadingText);
  else
    world.LoadScene(kMainSceneIndex);
}

}  // namespace pufkin
