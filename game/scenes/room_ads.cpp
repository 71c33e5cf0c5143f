/*
 * Sets up adverts for a room: it registers the `ads` script call, creates the manager on its own
 * canvas and ties the height of the bottom controls to the banner. The script call and the layout
 * callback look the manager up through AdsManager::Instance each time they run, because the one
 * created here may be a copy that soon removes itself.
 */
#include "game/scenes/room_ads.h"

#include <charconv>
#include <string>
#include <vector>

#include "engine/automation/script_calls.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/ads/ads_manager.h"
#include "game/ads/house_ad_provider.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

// Above the room's screens, below the loading screen.
constexpr int kAdsSortOrder = 900;

void RegisterAdsCalls() {
  using Args = std::vector<std::string>;
  pk::automation::RegisterCall("ads", [](pk::World&, const Args& args, std::string& error) {
    AdsManager* ads = AdsManager::Instance.Get();
    if (!ads) {
      error = "no advert manager";
      return false;
    }
    const std::string what = args.empty() ? "" : args[0];
    if (what == "interstitial") {
      ads->ShowInterstitial();
    } else if (what == "rewarded") {
      int coins = 0;
      if (args.size() > 1) {
        const std::string& n = args[1];
        auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), coins);
        // The whole argument must be a number: "12x" parses as 12 but leaves p at the x, so it is
        // refused, as is "-5". Without an argument coins stays 0.
        if (ec != std::errc() || p != n.data() + n.size() || coins < 0) {
          error = "ads rewarded takes a number of coins";
          return false;
        }
      }
      ads->ShowRewarded([coins] {
        pk::Log::Info("Script rewarded video paid ", coins, " coins");
        // The room is looked up when the reward arrives; if it is gone by then, only the log line
        // is written.
        if (MainController* mc = MainController::Instance.Get(); mc && coins > 0) mc->AddCoins(coins);
      });
    } else if (what == "plus") {
      ads->Plus();
    } else if (what == "close") {
      // Only the house provider can be closed from a script; with any other the cast gives null
      // and the call fails.
      auto* house = dynamic_cast<HouseAdProvider*>(ads->provider.get());
      if (!house || !house->CloseShown()) {
        error = "no advert to close (or its close button is not shown yet)";
        return false;
      }
      house->Close();
    } else if (what == "banner" && args.size() == 2 && (args[1] == "on" || args[1] == "off")) {
      if (args[1] == "on") ads->ShowBanner();
      else ads->HideBanner();
    } else {
      error = "ads takes interstitial, rewarded [COINS], plus, close, or banner on|off";
      return false;
    }
    return true;
  });
}

}  // namespace

void BuildRoomAds(RoomParts& parts) {
  RegisterAdsCalls();

  // The manager lives for the whole run: the first room makes it, a later room's copy destroys
  // itself on its first frame and the living one goes on.
  pk::Object* root = kit::BuildCanvas(parts.world, "AdsManager", kAdsSortOrder);
  root->AddComponent<AdsManager>()->Configure(parts.world.settings());

  // The bottom of the room's screens moves up over the banner while it shows.
  std::vector<pk::Handle<pk::Object>> bottom = {parts.hud.musicControls, parts.hud.gameplayButtons,
                                                parts.hud.gamesButtons};
  // The handles are captured by value because the callback outlives this function, and objects
  // already destroyed are skipped. The height is assigned, not added, so repeated calls don't pile
  // up and a height of 0 puts the controls back at y 0.
  auto keepClear = [bottom] {
    const AdsManager* ads = AdsManager::Instance.Get();
    const float lift = ads ? ads->BannerHeight() : 0.0f;
    for (const auto& h : bottom)
      if (pk::Object* o = h.Get()) o->localPosition.y = lift;
  };
  AdsManager::bannerChanged.Subscribe(parts.gameplay, keepClear);
  // A banner kept from an earlier room may already be showing, so the layout is set once without
  // waiting for a change.
  keepClear();
}

}  // namespace pufkin
