#pragma once
// The room's main screen: the care buttons over Pufkin and the doors to the other room screens.
// Every other room screen comes back here. After five minutes of play on this screen it asks,
// once per install, whether the player likes the game and offers to rate it in the store.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

class WindowGameplay final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::Object> shareButton;  // shown once a care action is chosen, never hidden here

  // Until the shop lands, its page choice is a link the scene fills in.
  // The shop's page switch (WindowShop._ChangePage_) on the shop that was just opened.
  std::function<void(GUIWindow&, int page)> changeShopPage;

  // Buttons that are shown only while what they lead to exists in the scene. The screen checks
  // them each time it opens, so a screen that arrives later gets its button without more wiring.
  struct Door {
    pk::Handle<pk::Object> button;
    std::function<bool()> available;
  };
  std::vector<Door> doors;
  void RefreshDoors();

  // --- bound to the buttons
  void ChooseAction(int actionNum);
  void _OpenSettings_();
  void _OpenCoinsShop_();
  void _OpenGamesWindow_();
  void _OpenChat_();
  void _OpenShop_();
  void _OpenShopOnCoins_();
  void _ChooseFap_();
  // Asked by no part of the game yet; kept for the leaderboard.
  void OpenLeaderboardQuestion();
  // The room's way back to this screen: no pop-in, and Pufkin's slap targets on again.
  void Open() override;

  // Rates the game: opens the store page of the app and remembers that it was rated. The
  // settings screen's rate button does the same.
  static void RateInStore(pk::World& world);
  // The store page for an app id; empty when the id is not a plain package name.
  static std::string StoreUrl(std::string_view appId);

  // The screens the doors lead to, by type name (found among the scene's screens, so a screen
  // that lands later needs no wiring here).
  static constexpr std::string_view kSettingsScreen = "WindowSettings";
  static constexpr std::string_view kCoinsShopScreen = "WindowCoinShop";
  static constexpr std::string_view kGamesScreen = "WindowGames";
  static constexpr std::string_view kChatScreen = "WindowChat";
  static constexpr std::string_view kWardrobeScreen = "WindowNewShop";
  static constexpr std::string_view kShopScreen = "WindowShop";
  [[nodiscard]]
  GUIWindow* FindScreen(std::string_view typeName) const;

  float timer() const { return timer_; }
  static constexpr float kRateAfterSeconds = 300;
  static constexpr const char* kLikeQuestion = "Ну что, тебе понравилась игра?))";
  static constexpr const char* kRateQuestion = "А хочешь поставить оценку в Google Play? :)";
  static constexpr const char* kLeaderboardQuestion =
      "Куку :) Хочешь посмотреть рейтинг игроков? Там уже много народу.";

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void Update(const pk::Time& time) override;
  void OnApplicationPause(bool paused) override;

 private:
  void AskLikeIt();
  // Opens `next` and closes this screen; false (logged) when the scene has no such screen.
  bool SwitchTo(std::string_view typeName);

  float timer_ = 0;
  bool appPaused_ = false;
};

}  // namespace pufkin
