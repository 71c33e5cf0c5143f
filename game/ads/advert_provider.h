#pragma once
// What AdsManager needs of an advertising SDK: initialisation, a request (optionally marked as
// coming from test devices), and the three formats with their events. Our own HouseAdProvider
// implements it by drawing house adverts as panels; an Android build puts the real SDK behind the
// same classes.
//
// What the manager relies on, and every implementation must keep:
//   - IsLoaded() is true only after onLoaded, and false again once the advert was shown;
//   - onClosed comes once per showing;
//   - onUserEarnedReward comes at most once per showing, only when the reward was earned, and
//     before that showing's onClosed;
//   - every event arrives on the game's thread, in a frame (an SDK that calls back on its own
//     thread queues the calls and delivers them from Tick).
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pufkin {

struct AdRequest {
  std::vector<std::string> testDevices;  // empty: an ordinary request
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void Load(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The height it takes at the bottom of the screen, in the UI's reference units (540 x 960);
  // 0 while nothing is on screen.
  virtual float Height() const = 0;

  std::function<void()> onLoaded;
  std::function<void(const std::string& message)> onFailedToLoad;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void Load(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;

  std::function<void(const std::string& message)> onFailedToLoad;
  std::function<void()> onLoaded;
  std::function<void()> onClosed;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void Load(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;

  std::function<void(const std::string& message)> onFailedToLoad;
  std::function<void()> onLoaded;
  std::function<void()> onClosed;
  std::function<void()> onUserEarnedReward;
};

class AdvertProvider {
 public:
  virtual ~AdvertProvider() = default;
  // Calls `done` once the SDK is ready (in a later frame).
  virtual void Initialize(std::function<void()> done) = 0;
  // A smart-size banner at the bottom of the screen.
  virtual std::unique_ptr<BannerView> CreateBanner(const std::string& unitId) = 0;
  virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
  virtual std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unitId) = 0;
  // Each frame, with real (unscaled) seconds: adverts run while the game is paused.
  virtual void Tick(float /*unscaledSeconds*/) {}
  // Whether a full-screen advert is on screen now.
  virtual bool ShowingFullScreen() const = 0;
  // Its state for automation dumps (under the manager's "provider").
  virtual void Dump(nlohmann::json& /*out*/) const {}
};

}  // namespace pufkin
