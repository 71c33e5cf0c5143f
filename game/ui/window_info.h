#pragma once
// The small screens beside the settings: the information screen (its text comes from the game
// server), the pausing information screen and the companion game's advert.
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Text;
}

namespace pufkin {

class WindowInfo final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::Text> infoText;  // keeps its own text until the server's arrives
  // Fetches the server's information text and hands it to `done` (the online layer fills it in;
  // the screen keeps its text when it never calls).
  std::function<void(WindowInfo& self, std::function<void(const std::string&)> done)> loadInfo;

  void _BackToGameplay_();
  void _SendEmail_();

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
};

// Pauses the game while it is open.
class WindowInfoGame final : public GUIWindow {
 public:
  void _BackToGameplay_();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// The companion game's advert.
class WindowNewGame final : public GUIWindow {
 public:
  void _YES_();
  void _OpenNewGamePage_();
  void _NO_();
};

// Opens the room's main screen (found by its type name) and closes `screen`.
void BackToGameplay(GUIWindow& screen);

}  // namespace pufkin
