#pragma once
// The in-room game pages, on the fun action's object: choosing a page (with the level locks and
// the game-speed rule of the refusal), the how-to text of the page last chosen, and the way back
// to the ordinary room (page -1).
#include <nlohmann/json_fwd.hpp>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/state/types.h"

namespace pk {
class Object;
}

namespace pufkin {

class GamePage final : public pk::Component {
 public:
  static constexpr int kPageCount = 4;

  GamePage();

  // --- designer-set
  std::vector<pk::Handle<pk::Object>> gamesPages;  // one per page, in page order
  pk::Handle<pk::Object> BearPos;  // where the character holder stands in the room (world pose)
  pk::Handle<pk::Object> howToButton, boxSprite, playWithMe;  // kept for the designers; unused here
  pk::Handle<pk::Object> smileAction;      // the room's fun action object (actionsObjects[2])
  pk::Handle<pk::Object> gamesButtons;     // the game page's buttons
  pk::Handle<pk::Object> gameplayButtons;  // the ordinary care buttons
  // The room switches its current action (MainController.SetActiveAction, without force). The
  // room's scene code sets it: the room sits above the games.
  std::function<void(ActionType)> setActiveAction;

  // Fixed texts, one per page.
  std::array<std::string, kPageCount> howToTexts;

  // Button method: 0..3 starts that page's game, -1 leaves the in-room games.
  void _ChooseGame_(int gameIndex);
  // The how-to text of the page last chosen; the game stands still until its OK.
  void HowToPlay();

  int currentGameIndex() const { return currentGameIndex_; }

  // The lowest level of a page (0: none) and the refusal shown below it.
  static int LowestLevel(int page);
  static std::string LockedText(int page);

  void Dump(nlohmann::json& out) const override;

 private:
  int currentGameIndex_ = 0;
};

// On a game page: its "change game" button is there exactly while the page is shown.
class GameButtonChanger final : public pk::Component {
 public:
  pk::Handle<pk::Object> changeGameButton;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// On a game page: its own on-screen controls (arrows, score, hearts) are there while it is shown.
class ShowWithPage final : public pk::Component {
 public:
  std::vector<pk::Handle<pk::Object>> controls;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace pufkin
