#pragma once
// The game's one link to the advertising SDK: keeps a banner, an interstitial and a rewarded
// video loaded, shows them on request, reloads after each showing, and hands the reward of a
// rewarded video to the caller's callback. One manager serves the whole run: it publishes itself
// on its first frame and survives scene loads; a later one (the room built again) destroys itself.
//
//   if (AdsManager* ads = AdsManager::Instance.Get(); ads && ads->videoReady())
//     ads->ShowRewarded([] { /* pay: the player watched to the end */ }, this);
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "game/ads/advert_provider.h"

namespace pk {
class Settings;
}

namespace pufkin {

class AdsManager final : public pk::Component {
 public:
  static inline pk::Handle<AdsManager> Instance;

  // Whether a rewarded video can be offered may have changed (loaded, failed, shown): offer
  // buttons refresh on this.
  static inline pk::Event<> rewardedReadyChanged;
  // The banner came, went or changed height (BannerHeight()): screens keep clear of it.
  static inline pk::Event<> bannerChanged;
  // A full-screen advert opened (true) or closed (false).
  static inline pk::Event<bool> fullScreenChanged;

  // --- designer-set (the scene code fills them from the "ads." settings)
  bool isTest = false;
  std::string bannerId;
  std::string interstitalId;
  std::string rewardedId;
  bool adsOn = true;
  std::string testDevideId;
  // Seconds before a failed load is tried again; doubles with each failure in a row up to 10x.
  float retrySeconds = 30;
  // The SDK. Empty at the first frame: our house adverts, drawn on this object's canvas.
  std::unique_ptr<AdvertProvider> provider;

  // --- fixed when made
  const int freq = 5;
  int messageCount = 0;

  // Fills the designer-set fields from settings ("ads.on", "ads.isTest", "ads.bannerId",
  // "ads.interstitialId", "ads.rewardedId", "ads.testDeviceId", "ads.retrySeconds").
  void Configure(const pk::Settings& settings);

  // Shows the rewarded video if one is loaded; `callbackAction` runs once if and when the player
  // earns the reward, and never when the video is not loaded, is closed early or fails. With an
  // `owner`, only while that component still lives.
  void ShowRewarded(std::function<void()> callbackAction, const pk::Component* owner = nullptr);
  bool videoReady() const;
  void ShowInterstitial();
  // Counts one event toward the next interstitial: every `freq`-th count tries to show one.
  void Plus();
  void ShowBanner();
  void HideBanner();
  // Reference units the banner takes at the bottom of the screen (0 when none shows).
  float BannerHeight() const;
  bool initialized() const { return initialized_; }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void OnDestroy() override;

 private:
  AdRequest Request() const;
  void OnInitialized();
  void RequestInterstitial();
  void RequestRewarded();
  void RequestBanner();
  void LoadInterstitial();
  void UnsubscribeRewarded();

  // A load to try again later, after a failure.
  struct Retry {
    float left = -1;  // seconds; below 0: none due
    int failures = 0;
    float Next(float base);
  };

  std::unique_ptr<BannerView> bannerView_;
  std::unique_ptr<InterstitialAd> interstitial_;
  std::unique_ptr<RewardedAd> rewardedAd_;
  // The rewarded video that was shown and closed: kept until the frame ends, since it is the one
  // calling us back when its close replaces it.
  std::unique_ptr<RewardedAd> closedRewarded_;
  std::function<void()> rewardedCallbackAction;
  pk::Handle<pk::Component> rewardedOwner_;
  bool rewardedHasOwner_ = false;
  Retry interstitialRetry_, rewardedRetry_, bannerRetry_;
  bool duplicate_ = false;
  bool initialized_ = false;
  bool bannerWanted_ = true;
  bool fullScreen_ = false;
};

}  // namespace pufkin
