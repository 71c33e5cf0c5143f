#pragma once
// The one game-over screen of every mini-game: pays the coins won at once, offers to double them
// with a rewarded advert (paid once), restarts the game that opened it or goes back to the room.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

// The rewarded advert the screen offers. `show` calls its callback only when the reward is
// earned. Both empty: the advert manager's rewarded video (AdsManager).
struct RewardedAdvert {
  std::function<bool()> ready;
  std::function<void(std::function<void()> onReward)> show;
};

class WindowGameOver final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::Text> scoreText, coinsCount, doubleText;
  pk::Handle<pk::Object> adsButton, x2Button;
  pk::Handle<pk::Object> restartBtn, restartMiddleBtn;
  RewardedAdvert advert;

  // Every game calls this when it ends. A second call while the screen is shown is ignored.
  void Open(int score, int coins, std::function<void()> restartAct);
  void Restart();
  void _ShowAdsForCoins_();
  void _BackToGameplay_();

  int coins() const { return coins_; }
  bool doubled() const { return doubled_; }

  static std::string ScoreText(int score);
  static std::string CoinsText(int coins);   // "+N", or "0" for none
  static std::string DoubleText(int coins);  // "+2N"

  void Dump(nlohmann::json& out) const override;

 private:
  using GUIWindow::Open;
  static void SetText(const pk::Handle<pk::Text>& text, const std::string& value);
  bool AdvertReady() const;
  void ShowAdvert(std::function<void()> onReward);
  std::function<void()> restartAction_;
  int coins_ = 0;
  int score_ = 0;
  bool doubled_ = false;
};

}  // namespace pufkin
