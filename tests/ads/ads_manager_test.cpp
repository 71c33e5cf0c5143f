// The advert manager over our house adverts: the interstitial every fifth count, the rewarded
// video that pays only at its end, loads that fail and are tried again, one manager for the run,
// and the analytics lines.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "game/ads/ads_manager.h"
#include "game/ads/analytics.h"
#include "game/ads/house_ad_provider.h"
#include "game/ui/ui_kit.h"
#include "tests/support/test_support.h"

using namespace pufkin;

namespace {

// A 60th of a second in microseconds, matching the 60 frames Seconds() runs per second.
constexpr int64_t kFrame = 16667;

class AdsTest : public ::testing::Test {
 protected:
  // Short, distinct times let each test step just before or after one of them. Make() hands the
  // settings to Configure, so a test that overrides a value does so before calling Make() or
  // Ready().
  void SetUp() override {
    world.settings().Set("ads.loadSeconds", 0.5);
    world.settings().Set("ads.closeSeconds", 2);
    world.settings().Set("ads.videoSeconds", 4);
    world.settings().Set("ads.retrySeconds", 3);
  }

  // No frame runs in here, so the manager is not initialized until the test advances time.
  AdsManager* Make(const std::string& name = "AdsManager") {
    pk::Object* root = kit::BuildCanvas(world, name, 900);
    auto* ads = root->AddComponent<AdsManager>();
    ads->Configure(world.settings());
    return ads;
  }
  // A manager that is up, with all three adverts loaded.
  AdsManager* Ready() {
    AdsManager* ads = Make();
    // Long enough for start-up and the 0.5 second load.
    Seconds(1);
    EXPECT_TRUE(ads->initialized());
    EXPECT_TRUE(ads->videoReady());
    return ads;
  }
  // Reaches the concrete provider, so a test can press its close button or change its settings
  // midway.
  static HouseAdProvider& House(AdsManager* ads) { return *dynamic_cast<HouseAdProvider*>(ads->provider.get()); }
  static std::string Showing(AdsManager* ads) {
    nlohmann::json out;
    ads->Dump(out);
    return out["provider"]["showing"];
  }
  // Adding 0.5 rounds to the nearest frame. 3.9f * 60 can land just under 234, and plain
  // truncation would then lose a frame.
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) world.Frame(kFrame);
  }

  pk::World world;
  pk::LogCapture log;
};

TEST_F(AdsTest, EveryFifthPlusTriesAnInterstitialAndACountWithoutOneIsSpent) {
  AdsManager* ads = Ready();
  // Four counts must neither show an advert nor even try to; the fifth tries and starts again from
  // 0.
  for (int i = 0; i < 4; ++i) ads->Plus();
  EXPECT_EQ(Showing(ads), "none");
  EXPECT_EQ(ads->messageCount, 4);
  EXPECT_FALSE(log.Contains("Try to show Interstitial Ad"));

  ads->Plus();
  EXPECT_EQ(ads->messageCount, 0);
  EXPECT_TRUE(log.Contains("Try to show Interstitial Ad. Loaded ? True"));
  EXPECT_EQ(Showing(ads), "interstitial");

  // The close button comes only after its wait; closing reloads the same interstitial.
  EXPECT_FALSE(House(ads).CloseShown());
  // Just past the 2 second wait for the close button.
  Seconds(2.1f);
  ASSERT_TRUE(House(ads).CloseShown());
  House(ads).Close();
  EXPECT_EQ(Showing(ads), "none");
  // One request from start-up and one from the close.
  EXPECT_EQ(log.Count("Request Interstitial Ad..."), 2);

  // The next fifth count comes before the reload is done: nothing shows, the count is spent.
  for (int i = 0; i < 5; ++i) ads->Plus();
  EXPECT_TRUE(log.Contains("Try to show Interstitial Ad. Loaded ? False"));
  EXPECT_EQ(ads->messageCount, 0);
  EXPECT_EQ(Showing(ads), "none");
  // Gives the 0.5 second reload time to finish, so the next fifth count finds an advert.
  Seconds(1);
  for (int i = 0; i < 5; ++i) ads->Plus();
  EXPECT_EQ(Showing(ads), "interstitial");
}

struct RewardCase {
  const char* name;
  float watchSeconds;  // how long the player watches before tapping close (-1: to the end, then claim)
  // 0 lets the video play to its end, while 1 makes it break off. It must be set before Ready().
  float skipRate;
  // How often the reward callback is expected to run.
  int paid;
};

class RewardedVideo : public AdsTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardedVideo, PaysOnceAndOnlyWhenWatchedToTheEnd) {
  const RewardCase& c = GetParam();
  world.settings().Set("ads.skipRate", c.skipRate);
  AdsManager* ads = Ready();
  int paid = 0;
  ads->ShowRewarded([&] { ++paid; });
  EXPECT_TRUE(log.Contains("Try to show Rewarded Ad. Loaded ? True"));
  EXPECT_EQ(Showing(ads), "rewarded");
  EXPECT_FALSE(ads->videoReady()) << "a shown video is used up";
  // The video lasts 4 seconds: nothing is paid at 3.5, and by 4.5 the callback has run if this
  // case pays. BrokeOff takes this branch too and still expects 0.
  if (c.watchSeconds < 0) {
    Seconds(3.5f);
    EXPECT_EQ(paid, 0) << "not before the end";
    Seconds(1);
    EXPECT_EQ(paid, c.paid);
  } else {
    Seconds(c.watchSeconds);
    if (House(ads).CloseShown()) House(ads).Close();
  }
  Seconds(0.5f);
  House(ads).Close();  // the claim button, when the video paid
  // Outlasts the 3 second retry wait plus the 0.5 second load, so the next video is ready below.
  // The time also shows that the callback does not run a second time.
  Seconds(5);
  EXPECT_EQ(paid, c.paid);
  EXPECT_EQ(Showing(ads), "none");
  // Whatever happened, the next video is requested and comes.
  EXPECT_EQ(log.Count("Request Rewarded Ad..."), 2);
  EXPECT_TRUE(ads->videoReady());
}

// The lambda uses each case's name as the test name suffix, so names must be unique and free of
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Flows, RewardedVideo,
                         ::testing::Values(RewardCase{"WatchedToTheEnd", -1, 0, 1},
                                           RewardCase{"ClosedAtOnce", 0.1f, 0, 0},
                                           RewardCase{"ClosedJustBeforeTheEnd", 3.9f, 0, 0},
                                           RewardCase{"BrokeOff", -1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsTest, RewardedThatIsNotLoadedNeverCallsBack) {
  // Loading now outlasts the first second of the test, which opens a stretch where the manager is
  // up but has no video.
  world.settings().Set("ads.loadSeconds", 3);
  AdsManager* ads = Make();
  int paid = 0;
  ads->ShowRewarded([&] { ++paid; });  // before the SDK is up: nothing at all
  EXPECT_FALSE(log.Contains("Try to show Rewarded Ad"));
  Seconds(1);
  ads->ShowRewarded([&] { ++paid; });  // up, but the video is still loading
  EXPECT_TRUE(log.Contains("Try to show Rewarded Ad. Loaded ? False"));
  EXPECT_EQ(Showing(ads), "none");
  Seconds(4);
  ASSERT_TRUE(ads->videoReady());
  // Longer than a whole 4 second video, so a callback kept from either early call would have had
  // time to run.
  Seconds(10);
  EXPECT_EQ(paid, 0) << "a dropped callback stays dropped when a video comes later";
}

TEST_F(AdsTest, ScreenGoneBeforeTheEndIsNotPaid) {
  AdsManager* ads = Ready();
  pk::Object* shop = world.CreateObject("CoinsShop");
  auto* owner = shop->AddComponent<pk::CanvasGroup>();
  int paid = 0;
  // The second argument ties the callback to a component of the shop. The shop is destroyed before
  // the video ends, and the 5 seconds run past that end, so the reward has to be dropped.
  ads->ShowRewarded([&] { ++paid; }, owner);
  world.Destroy(shop);
  Seconds(5);
  EXPECT_EQ(paid, 0);
}

TEST_F(AdsTest, FailedLoadLeavesNoVideoAndIsTriedAgain) {
  // At 1 every load fails; it is set before Make() so that the very first requests are hit.
  world.settings().Set("ads.failRate", 1);
  int readyChanges = 0;
  // The event is static, so the test can listen before any manager exists and catch the first
  // change.
  auto sub = AdsManager::rewardedReadyChanged.Listen([&] { ++readyChanges; });
  AdsManager* ads = Make();
  Seconds(1);
  EXPECT_FALSE(ads->videoReady());
  EXPECT_TRUE(log.Contains("Rewarded ad failed to load: No fill"));
  EXPECT_TRUE(log.Contains("Interstitial ad failed to load: No fill"));
  EXPECT_TRUE(log.Contains("Banner ad failed to load: No fill"));
  EXPECT_EQ(ads->BannerHeight(), 0);
  // The failed load also raises the event once, although videoReady() was never true.
  EXPECT_EQ(readyChanges, 1);
  int paid = 0;
  ads->ShowRewarded([&] { ++paid; });
  EXPECT_EQ(Showing(ads), "none");

  // The network comes back: the next try (after the retry wait) loads.
  House(ads).settings().failRate = 0;
  // Three seconds in, the retry wait that began at the failed load has not run out, so there is
  // still one request. By five seconds the second request has been made and its load has finished.
  Seconds(2);
  EXPECT_EQ(log.Count("Request Rewarded Ad..."), 1);
  Seconds(2);
  EXPECT_EQ(log.Count("Request Rewarded Ad..."), 2);
  EXPECT_TRUE(ads->videoReady());
  EXPECT_EQ(readyChanges, 2);
  EXPECT_GT(ads->BannerHeight(), 0);
  for (int i = 0; i < 5; ++i) ads->Plus();
  EXPECT_EQ(Showing(ads), "interstitial");
  // The callback given while there was no video is not kept for the one that loads later.
  EXPECT_EQ(paid, 0);
}

TEST_F(AdsTest, OneManagerForTheRunAndALaterOneDestroysItself) {
  // Both scenes build their own manager, so loading the second creates a rival to the surviving
  // one.
  world.RegisterScene(0, "Main", [this](pk::World&) { Make(); });
  world.RegisterScene(1, "Other", [this](pk::World&) { Make(); });
  world.LoadScene(0);
  Seconds(1);
  AdsManager* first = AdsManager::Instance.Get();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->videoReady());
  world.LoadScene(1);
  // A few frames for the newcomer to notice the existing instance and destroy itself.
  Seconds(0.2f);
  std::vector<AdsManager*> managers;
  world.FindObjectsOfType(managers, true);
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_EQ(managers[0], first);
  EXPECT_EQ(AdsManager::Instance.Get(), first);
  EXPECT_TRUE(first->videoReady()) << "its loaded video survives the scene change";
  // The later manager must go before it starts the adverts up a second time.
  EXPECT_EQ(log.Count("Mobile Ads initialized"), 1);
}

// Uses a fresh world for each value instead of the fixture, since the setting has to be in place
// before Configure. With testing on, the list holds the simulator entry and then the configured
// id; with it off, the list is empty.
TEST(AdsRequest, TestDevicesOnlyWhenTesting) {
  for (bool isTest : {true, false}) {
    pk::World world;
    world.settings().Set("ads.isTest", isTest);
    world.settings().Set("ads.testDeviceId", "0123456789ABCDEF0123456789ABCDEF");
    auto* ads = kit::BuildCanvas(world, "AdsManager", 900)->AddComponent<AdsManager>();
    ads->Configure(world.settings());
    // About a third of a second, enough for start-up to have sent a request.
    for (int i = 0; i < 20; ++i) world.Frame(kFrame);
    const std::vector<std::string> expected =
        isTest ? std::vector<std::string>{"SIMULATOR", "0123456789ABCDEF0123456789ABCDEF"} : std::vector<std::string>{};
    auto* house = dynamic_cast<HouseAdProvider*>(ads->provider.get());
    ASSERT_TRUE(house);
    EXPECT_EQ(house->lastRequest().testDevices, expected) << "isTest " << isTest;
  }
}

TEST_F(AdsTest, AdsOffLoadsNothingAndEveryCallIsHarmless) {
  world.settings().Set("ads.on", false);
  AdsManager* ads = Make();
  Seconds(2);
  int paid = 0;
  ads->ShowRewarded([&] { ++paid; });
  ads->ShowInterstitial();
  ads->ShowBanner();
  ads->HideBanner();
  // The count still goes back to 0 at five, even with nothing to show.
  for (int i = 0; i < 5; ++i) ads->Plus();
  EXPECT_FALSE(ads->initialized());
  EXPECT_FALSE(ads->videoReady());
  EXPECT_EQ(ads->messageCount, 0);
  EXPECT_EQ(paid, 0);
  EXPECT_FALSE(log.Contains("Request"));
}

TEST_F(AdsTest, BannerShowsAtTheBottomAndHides) {
  // Expects three changes in all: the banner loading during Ready(), the hide and the show. The
  // listener is therefore added before Ready().
  int changes = 0;
  auto sub = AdsManager::bannerChanged.Listen([&] { ++changes; });
  AdsManager* ads = Ready();
  EXPECT_TRUE(log.Contains("Banner Ad loaded!"));
  EXPECT_EQ(ads->BannerHeight(), HouseAdProvider::kBannerHeight);
  EXPECT_TRUE(world.Find("AdsManager/HouseBanner")->activeInHierarchy());
  ads->HideBanner();
  EXPECT_EQ(ads->BannerHeight(), 0);
  // The reported height is 0 right after HideBanner(), but the banner object is checked only after
  // a frame has run.
  world.Frame(kFrame);
  EXPECT_FALSE(world.Find("AdsManager/HouseBanner")->activeSelf());
  ads->ShowBanner();
  EXPECT_EQ(ads->BannerHeight(), HouseAdProvider::kBannerHeight);
  EXPECT_EQ(changes, 3);
}

TEST(Analytics, OneJsonLinePerEventInTheDataFolder) {
  pk::test::TempDir dir;
  {
    // The inner scope destroys the world before the file is read back.
    pk::World world;
    world.settings().Set("app.dataDir", dir.path());
    Analytics::UseDataDir(world);
    Analytics::Event("Sale", {{"product", "Шапка"}, {"price", 120}});
    // The byte \xff is not valid UTF-8. It must be written as the replacement character U+FFFD, so
    // that the line still parses as JSON below.
    Analytics::Event("Sale", {{"product", std::string("bad \xff utf8")}, {"price", 5}});
    Analytics::StopUsing(world);
    Analytics::Event("Lost");  // no backend any more: only the log hears it
  }
  std::ifstream in(dir / Analytics::kFileName);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  // Two lines and not three: the event sent after StopUsing() does not reach the file.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["event"], "Sale");
  EXPECT_EQ(lines[0]["params"]["product"], "Шапка");
  EXPECT_EQ(lines[0]["params"]["price"], 120);
  EXPECT_GT(lines[0]["time"].get<int64_t>(), 1700000000);
  EXPECT_EQ(lines[1]["params"]["product"], "bad \xEF\xBF\xBD utf8");
}

}  // namespace
