#pragma once
// The games screen: a button for each in-room game page and for each game with a scene of its
// own. The scene games' buttons are there only while their scenes exist.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <vector>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
}

namespace pufkin {

class WindowGames final : public GUIWindow {
 public:
  // A button that starts a scene game by build index.
  struct SceneGame {
    pk::Handle<pk::Object> button;
    int buildIndex = -1;
  };
  // --- designer-set
  std::vector<SceneGame> sceneGames;
  // Loads a scene game (MainController.OpenGame); set by the room's scene code.
  std::function<void(int)> openGame;
  // Lock badges on the page buttons, shown while the player's level is below the page's.
  struct PageLock {
    pk::Handle<pk::Object> badge;
    int level = 0;
  };
  std::vector<PageLock> pageLocks;

  void Open() override;
  void _BackToGameplay_();
  // Kept for the buttons' old binding; does nothing.
  void _OpenGame_(int);
  // Starts the scene game at this build index, if its scene exists.
  void StartSceneGame(int buildIndex);

  void Dump(nlohmann::json& out) const override;

 private:
  void RefreshSceneButtons();
};

}  // namespace pufkin
