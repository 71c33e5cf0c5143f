#pragma once
// The coins shop: coins for a rewarded video (as often as one is ready), for rating the game
// (once) and for a visit to the game's video-service page (once). The video offer follows the
// advert manager (AdsManager::rewardedReadyChanged); without one it is hidden.
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class SuperButton;

class CoinsShop final : public pk::Component {
 public:
  // --- designer-set
  pk::Handle<pk::Object> availableText, unavailableText, videoImg;
  pk::Handle<pk::Object> txtRate, txtTT, txtRated, txtTikToked;
  pk::Handle<SuperButton> btnAds, btnRate, btnTikTok;
  pk::AudioClipPtr moneySound;
  // The faces of an open and of a used or unavailable offer: full colour and washed out.
  float enableSprite = 1, disableSprite = 0.15f;
  // The room's own refresh of its coin display (set by the scene).
  std::function<void()> roomCoinsChanged;

  void UpdateAdsButton();
  void AddCoinsFromAds();
  void AddCoins(int coinsCount);
  void AdsSkiped();
  void AdsFailed();
  void _ShowAdsForCoins_();
  void _Rate_();
  void _OpenTikTok_();

  static constexpr int kVideoCoins = 50;
  static constexpr int kRateCoins = 200;
  static constexpr int kTikTokCoins = 200;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  void UpdateRateButton();
  void UpdateTTButton();
  void Pay(int coins, const char* text);
  void Info(const std::string& text);
};

class WindowCoinShop final : public GUIWindow {
 public:
  pk::Handle<pk::Text> coinsCount;
  pk::Handle<pk::Text> price1, price2, price3;

  void UpdateCoinsCount();
  void _BackToGameplay_();

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
};

}  // namespace pufkin
