#pragma once
// Our own advert provider: house adverts for the companion game, the wardrobe and the mini-games,
// drawn by the game on the advert canvas. It behaves like an SDK: loads take a while and may
// fail, a shown advert is used up, a rewarded video pays only when watched to the end.
//
// Settings (read when it is made; tests and QA change them to play every path):
//   ads.loadSeconds     how long a load takes (1.5)
//   ads.failRate        chance that a load fails with "No fill" (0)
//   ads.skipRate        chance that a rewarded video breaks off before its end, unpaid (0)
//   ads.closeSeconds    the interstitial's close button comes after this (3)
//   ads.videoSeconds    length of a rewarded video (10)
//   store.companionAppId  the companion game's store page, for its advert's button
#include <memory>
#include <string>

#include "game/ads/advert_provider.h"

namespace pk {
class Object;
class Settings;
}  // namespace pk

namespace pufkin {

struct HouseAdSettings {
  float loadSeconds = 1.5f;
  float failRate = 0;
  float skipRate = 0;
  float closeSeconds = 3;
  float videoSeconds = 10;
  std::string companionAppId;

  static HouseAdSettings From(const pk::Settings& settings);
};

class HouseAdProvider final : public AdvertProvider {
 public:
  // Builds the advert panels (hidden) under `canvas`, the root of a UI canvas.
  HouseAdProvider(pk::Object& canvas, HouseAdSettings settings);
  ~HouseAdProvider() override;

  void Initialize(std::function<void()> done) override;
  std::unique_ptr<BannerView> CreateBanner(const std::string& unitId) override;
  std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
  std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unitId) override;
  void Tick(float unscaledSeconds) override;
  bool ShowingFullScreen() const override;
  void Dump(nlohmann::json& out) const override;

  HouseAdSettings& settings();
  // The last request a load was given (for checking test devices).
  const AdRequest& lastRequest() const;
  // The player's close button of the full-screen advert on screen, if it is there to tap.
  bool CloseShown() const;
  void Close();

  static constexpr float kBannerHeight = 84;

  struct Stage;

 private:
  std::shared_ptr<Stage> stage_;
};

}  // namespace pufkin
