/*
 * Shows or hides the games screen's scene buttons and lock badges just before the base window
 * opens, and starts scene games through the openGame callback. The refresh runs only from Open(),
 * so a level gained while the window is up shows at its next opening.
 */
#include "game/minigames/window_games.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/minigames/mini_games.h"
#include "game/state/values_controller.h"

namespace pufkin {

void WindowGames::Open() {
  RefreshSceneButtons();
  GUIWindow::Open();
}

void WindowGames::RefreshSceneButtons() {
  for (SceneGame& g : sceneGames)
    if (pk::Object* b = g.button.Get()) b->SetActive(g.buildIndex >= 0 && world().HasScene(g.buildIndex));
  const int now = ValuesController::GetLevel();
  // The comparison is strict: at level 5 a lock of level 5 is gone and one of level 6 still shows.
  for (PageLock& l : pageLocks)
    if (pk::Object* b = l.badge.Get()) b->SetActive(now < l.level);
}

void WindowGames::_BackToGameplay_() { MiniGames::SwitchScreens(world(), "WindowGames", "WindowGameplay"); }

void WindowGames::_OpenGame_(int) {}

void WindowGames::StartSceneGame(int buildIndex) {
  // An empty std::function throws when called, so openGame is tested along with the index.
  if (buildIndex < 0 || !world().HasScene(buildIndex) || !openGame) return;
  openGame(buildIndex);
}

void WindowGames::Dump(nlohmann::json& out) const {
  out["open"] = object().activeSelf();
  nlohmann::json games = nlohmann::json::array();
  for (const SceneGame& g : sceneGames) {
    pk::Object* b = g.button.Get();
    games.push_back({{"buildIndex", g.buildIndex}, {"shown", b && b->activeSelf()}});
  }
  out["sceneGames"] = games;
  nlohmann::json locks = nlohmann::json::array();
  for (const PageLock& l : pageLocks) locks.push_back(l.badge.Get() && l.badge.Get()->activeSelf());
  out["pageLocks"] = locks;
}

}  // namespace pufkin
