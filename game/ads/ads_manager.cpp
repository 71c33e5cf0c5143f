/*
 * Keeps an advert of each format loaded and carries the events of the advertising SDK back to the
 * game. Start takes the provider it was given or makes the house one, and the provider's ready
 * call creates the three adverts. From then on Update drives the work: it ticks the provider,
 * publishes full-screen changes and fires the retry timers that failed loads have set. A closed
 * interstitial loads again on the same object, while a closed rewarded video is replaced by a new
 * one. Callbacks hold a handle instead of a raw pointer, so a late event finds no manager to
 * touch.
 */
#include "game/ads/ads_manager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "game/ads/analytics.h"
#include "game/ads/house_ad_provider.h"

namespace pufkin {

namespace {
const char* TrueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

float AdsManager::Retry::Next(float base) {
  ++failures;
  // The min bounds the shift, so the factor stays at 8 however long the failures go on: with a
  // base of 30 the waits are 30, 60, 120, 240 and again 240 seconds.
  const float factor = static_cast<float>(1 << std::min(failures - 1, 3));  // 1, 2, 4, 8 ...
  left = std::min(base * factor, base * 10);
  return left;
}

void AdsManager::Configure(const pk::Settings& s) {
  adsOn = s.GetBool("ads.on", adsOn);
  isTest = s.GetBool("ads.isTest", isTest);
  bannerId = s.GetString("ads.bannerId", bannerId);
  interstitalId = s.GetString("ads.interstitialId", interstitalId);
  rewardedId = s.GetString("ads.rewardedId", rewardedId);
  testDevideId = s.GetString("ads.testDeviceId", testDevideId);
  // At least one second: a negative wait would read as "none due" in Retry::left, and a failed
  // load would not be tried again.
  retrySeconds = std::max(1.0f, s.GetFloat("ads.retrySeconds", retrySeconds));
}

void AdsManager::Start() {
  if (AdsManager* living = Instance.Get(); living && living != this) {
    // Set before the destroy, so that Update and OnDestroy of this copy return at once and leave
    // the analytics and the full-screen event to the living manager.
    duplicate_ = true;
    world().Destroy(&object());
    return;
  }
  Instance = this;
  world().DontDestroyOnLoad(&object());
  // Comes before the adsOn check, so analytics do not depend on adverts being switched on.
  Analytics::UseDataDir(world());
  if (!adsOn) return;
  if (!provider) provider = std::make_unique<HouseAdProvider>(object(), HouseAdSettings::From(world().settings()));
  pk::Handle<AdsManager> self(this);
  provider->Initialize([self] {
    if (AdsManager* m = self.Get()) m->OnInitialized();
  });
}

void AdsManager::OnDestroy() {
  if (duplicate_) return;
  // Listeners that heard true get their false even when the manager goes while an advert is open.
  if (fullScreen_) fullScreenChanged.Publish(false);
  // The adverts go before the provider that made them.
  bannerView_.reset();
  interstitial_.reset();
  rewardedAd_.reset();
  closedRewarded_.reset();
  provider.reset();
  Analytics::StopUsing(world());
}

void AdsManager::Update(const pk::Time& time) {
  if (duplicate_) return;
  // Parked here by RequestRewarded in an earlier frame; the onClosed call that may have led to the
  // swap has returned by now.
  closedRewarded_.reset();
  if (provider) provider->Tick(time.unscaledDeltaTime);
  const bool full = provider && provider->ShowingFullScreen();
  // Compared after Tick, so an advert that opened or closed inside it is reported in the same
  // frame, once per change.
  if (full != fullScreen_) {
    fullScreen_ = full;
    fullScreenChanged.Publish(full);
  }
  const float dt = time.unscaledDeltaTime;
  auto due = [dt](Retry& r) {
    if (r.left < 0) return false;
    r.left -= dt;
    if (r.left > 0) return false;
    // Disarmed before the load is tried, so a timer fires once until another failure sets it. With
    // 0.01 s left and a frame of 0.016 s it fires now.
    r.left = -1;
    return true;
  };
  if (due(interstitialRetry_) && interstitial_) LoadInterstitial();
  // This retry makes a new video object; the other two load the object they already have.
  if (due(rewardedRetry_)) RequestRewarded();
  if (due(bannerRetry_) && bannerView_) bannerView_->Load(Request());
}

AdRequest AdsManager::Request() const {
  AdRequest r;
  if (isTest) r.testDevices = {"SIMULATOR", testDevideId};
  return r;
}

void AdsManager::OnInitialized() {
  initialized_ = true;
  pk::Log::Info("Mobile Ads initialized");
  RequestInterstitial();
  RequestRewarded();
  RequestBanner();
}

// ---------------------------------------------------------------- interstitial

void AdsManager::RequestInterstitial() {
  interstitial_ = provider->CreateInterstitial(interstitalId);
  pk::Handle<AdsManager> self(this);
  // The handlers are in place before Load, so an answer given from inside Load would still be
  // heard.
  interstitial_->onFailedToLoad = [self](const std::string& message) {
    pk::Log::Warning("Interstitial ad failed to load: ", message);
    if (AdsManager* m = self.Get()) m->interstitialRetry_.Next(m->retrySeconds);
  };
  interstitial_->onLoaded = [self] {
    pk::Log::Info("Interstital ad loaded!");
    if (AdsManager* m = self.Get()) m->interstitialRetry_.failures = 0;
  };
  interstitial_->onClosed = [self] {
    if (AdsManager* m = self.Get()) m->LoadInterstitial();
  };
  LoadInterstitial();
}

void AdsManager::LoadInterstitial() {
  pk::Log::Info("Request Interstitial Ad...");
  interstitial_->Load(Request());
}

void AdsManager::ShowInterstitial() {
  if (!interstitial_) return;
  const bool loaded = interstitial_->IsLoaded();
  pk::Log::Info("Try to show Interstitial Ad. Loaded ? ", TrueFalse(loaded));
  if (loaded) interstitial_->Show();
}

void AdsManager::Plus() {
  messageCount += 1;
  if (messageCount == freq) {
    // The count starts over even when no interstitial is loaded: if the fifth call finds none, the
    // next try is the tenth.
    messageCount = 0;
    ShowInterstitial();
  }
}

// ---------------------------------------------------------------- rewarded video

void AdsManager::RequestRewarded() {
  if (!provider) return;
  pk::Log::Info("Request Rewarded Ad...");
  if (rewardedAd_) {
    UnsubscribeRewarded();
    closedRewarded_ = std::move(rewardedAd_);
  }
  rewardedAd_ = provider->CreateRewarded(rewardedId);
  pk::Handle<AdsManager> self(this);
  rewardedAd_->onFailedToLoad = [self](const std::string& message) {
    pk::Log::Warning("Rewarded ad failed to load: ", message);
    if (AdsManager* m = self.Get()) {
      m->rewardedRetry_.Next(m->retrySeconds);
      rewardedReadyChanged.Publish();
    }
  };
  rewardedAd_->onLoaded = [self] {
    pk::Log::Info("Rewarded ad loaded!");
    if (AdsManager* m = self.Get()) {
      m->rewardedRetry_.failures = 0;
      rewardedReadyChanged.Publish();
    }
  };
  rewardedAd_->onUserEarnedReward = [self] {
    AdsManager* m = self.Get();
    if (!m || !m->rewardedCallbackAction) return;
    // Taken out first: the reward is paid once, whatever the callback does.
    auto pay = std::move(m->rewardedCallbackAction);
    // A moved-from std::function has an unspecified content, so it is emptied explicitly; the
    // check above then turns away a second event.
    m->rewardedCallbackAction = nullptr;
    // A missing owner and a dead one both give null from the handle. The flag tells them apart, so
    // a call made without an owner is still paid.
    const bool ownerGone = m->rewardedHasOwner_ && !m->rewardedOwner_.Get();
    if (ownerGone) {
      pk::Log::Warning("Rewarded ad earned, but its screen is gone: no reward");
      return;
    }
    pay();
  };
  rewardedAd_->onClosed = [self] {
    AdsManager* m = self.Get();
    if (!m) return;
    m->rewardedCallbackAction = nullptr;  // closed before the end: nothing is paid
    m->RequestRewarded();
    rewardedReadyChanged.Publish();
  };
  rewardedAd_->Load(Request());
}

void AdsManager::UnsubscribeRewarded() {
  if (!rewardedAd_) return;
  rewardedAd_->onFailedToLoad = nullptr;
  rewardedAd_->onLoaded = nullptr;
  rewardedAd_->onClosed = nullptr;
  rewardedAd_->onUserEarnedReward = nullptr;
}

bool AdsManager::videoReady() const { return rewardedAd_ && rewardedAd_->IsLoaded(); }

void AdsManager::ShowRewarded(std::function<void()> callbackAction, const pk::Component* owner) {
  if (!rewardedAd_) return;
  const bool loaded = rewardedAd_->IsLoaded();
  pk::Log::Info("Try to show Rewarded Ad. Loaded ? ", TrueFalse(loaded));
  if (!loaded) return;
  // Stored only once the video is known to be loaded, and before Show, so an event raised inside
  // Show finds the callback and its owner.
  rewardedCallbackAction = std::move(callbackAction);
  rewardedHasOwner_ = owner != nullptr;
  rewardedOwner_ = owner ? owner->handle() : pk::Handle<pk::Component>();
  rewardedAd_->Show();
  // Showing uses the video up, so videoReady() turns false until a replacement has loaded.
  rewardedReadyChanged.Publish();
}

// ---------------------------------------------------------------- banner

void AdsManager::RequestBanner() {
  bannerView_ = provider->CreateBanner(bannerId);
  pk::Handle<AdsManager> self(this);
  bannerView_->onLoaded = [self] {
    pk::Log::Info("Banner Ad loaded!");
    if (AdsManager* m = self.Get()) {
      m->bannerRetry_.failures = 0;
      // Honours a ShowBanner or HideBanner that came before the load finished, even before the
      // banner existed.
      if (m->bannerWanted_) m->bannerView_->Show();
      else m->bannerView_->Hide();
      bannerChanged.Publish();
    }
  };
  bannerView_->onFailedToLoad = [self](const std::string& message) {
    pk::Log::Warning("Banner ad failed to load: ", message);
    if (AdsManager* m = self.Get()) m->bannerRetry_.Next(m->retrySeconds);
  };
  bannerView_->Load(Request());
}

void AdsManager::ShowBanner() {
  bannerWanted_ = true;
  if (!bannerView_) return;
  bannerView_->Show();
  bannerChanged.Publish();
}

void AdsManager::HideBanner() {
  bannerWanted_ = false;
  if (!bannerView_) return;
  bannerView_->Hide();
  bannerChanged.Publish();
}

float AdsManager::BannerHeight() const { return bannerView_ ? bannerView_->Height() : 0.0f; }

void AdsManager::Dump(nlohmann::json& out) const {
  out["isTest"] = isTest;
  out["bannerId"] = bannerId;
  out["interstitalId"] = interstitalId;
  out["rewardedId"] = rewardedId;
  out["adsOn"] = adsOn;
  out["testDevideId"] = testDevideId;
  out["freq"] = freq;
  out["messageCount"] = messageCount;
  out["videoReady"] = videoReady();
  out["initialized"] = initialized_;
  out["interstitialLoaded"] = interstitial_ && interstitial_->IsLoaded();
  out["bannerHeight"] = BannerHeight();
  out["showingFullScreen"] = provider && provider->ShowingFullScreen();
  out["rewardedCallbackPending"] = static_cast<bool>(rewardedCallbackAction);
  out["isInstance"] = Instance.Get() == this;
  if (provider) provider->Dump(out["provider"]);
}

}  // namespace pufkin
