// The tricks' rules (the lock, buying, music paused for the tune and resumed) and the coins
// shop's once-only rewards, over a real Pufkin, sound manager and saved store.
#include <gtest/gtest.h>

#include <memory>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/ads/house_ad_provider.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_template.h"
#include "game/shop/window_coin_shop.h"
#include "game/shop/window_tricks.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_dialog.h"
#include "tests/audio/audio_test_util.h"
#include "tests/state/state_fixture.h"

namespace pufkin {
namespace {

// Plays the tricks window and the coins shop through whole engine frames and checks the saved
// store, the dialog's text and the music channel after each press. The base fixture puts a sound
// manager and a dialog in the world; the tricks and coins fixtures run that set-up first, then add
// their own screen. Screens are built inactive, so their references are filled in before they
// wake. Engine time moves by running frames, so waits are written as frame counts at about 60 a
// second.
class ShopWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    pk::AudioOptions o;
    o.output = pk::AudioOptions::Output::Null;
    w.world.AddService(std::make_unique<pk::Audio>(w.world, o));
    pk::Object* root = w.world.CreateObject("SoundManager");
    // Inactive until both channels are attached and the clip, loop and playOnAwake are set, so the
    // music wakes with its settings complete.
    root->SetActive(false);
    sound = root->AddComponent<SoundManager>();
    auto* m = w.world.CreateObject("Music", root)->AddComponent<pk::AudioSource>();
    m->clip = pk::test::ClipOfSeconds("roomTune", 60);
    // Looped, so the tune cannot run out during a long wait: what ends or holds the music is then
    // the trick alone.
    m->loop = true;
    m->playOnAwake = true;
    sound->music = m;
    sound->voice = w.world.CreateObject("Voice", root)->AddComponent<pk::AudioSource>();
    root->SetActive(true);
    w.world.Instantiate("WindowDialog", [&](pk::Object& r) {
      r.SetActive(false);
      dialog = r.AddComponent<WindowDialog>();
      dialog->dialogText = w.world.CreateObject("Text", &r)->AddComponent<pk::Text>();
    });
  }
  void Frames(int n) {
    // A frame is 16667 microseconds, so 60 frames make 1.00002 s and the counts below read as
    // seconds times 60.
    for (int i = 0; i < n; ++i) w.world.Frame(16667);
  }
  // A closed dialog reads as empty even if its last text is still set, so matching a message also
  // proves the dialog is open.
  std::string Said() { return dialog->object().activeSelf() ? dialog->dialogText->text : ""; }
  bool MusicPaused() { return sound->music->isPaused(); }

  test::StateWorld w;
  SoundManager* sound = nullptr;
  WindowDialog* dialog = nullptr;
};

// --- tricks

class TricksTest : public ShopWorld {
 protected:
  // Leaves the screen open with its list built. The wait for a free Pufkin is capped at 600
  // frames, about 10 s; past that the test goes on with him as he is.
  void SetUp() override {
    ShopWorld::SetUp();
    w.world.Instantiate("Pufkin", pk::Template(BuildPufkin));
    w.world.Instantiate("WindowTricks", [&](pk::Object& root) {
      root.SetActive(false);
      screen = root.AddComponent<WindowTricks>();
      screen->coinsCountText = w.world.CreateObject("Coins", &root)->AddComponent<pk::Text>();
      screen->buttonParent = w.world.CreateObject("List", &root);
      // The entry is a function that fills an object for each trick. TrickButton has to sit on
      // that object itself, because Entry() looks for it on the direct children of buttonParent.
      screen->buttonPrefab = [](pk::Object& e) {
        auto* b = e.AddComponent<TrickButton>();
        b->lockedButton = e.world().CreateObject("Locked", &e);
        b->priceText = e.world().CreateObject("Price", &e)->AddComponent<pk::Text>();
      };
      // One trick with a 3 s tune and one with none, to cover both sides of the music rule. The
      // first string is the name that the dialog and the save use.
      screen->tricks = {{"Твист", "Twist", "", pk::test::ClipOfSeconds("trick_twist", 3), 100},
                        {"Колесо", "Cartwheel", "", nullptr, 200}};
    });
    screen->object().SetActive(true);
    Frames(2);
    // Wait out any idle move, so he is free for the trick.
    for (int i = 0; i < 600 && !PufkinAnimation::Instance->isFree(); ++i) Frames(1);
  }
  // Entries follow the order of the tricks list: 0 is the one for 100 coins, 1 the one for 200.
  TrickButton* Entry(size_t i) {
    return screen->buttonParent->children().at(i)->GetComponent<TrickButton>();
  }
  bool Locked(size_t i) { return Entry(i)->lockedButton->activeSelf(); }

  WindowTricks* screen = nullptr;
};

// Works the edge of the price: 99 coins against 100 are refused with nothing spent, then exactly
// 100 buy the trick and leave 0.
TEST_F(TricksTest, ALockedTrickIsBoughtOnceWithEnoughCoins) {
  ASSERT_EQ(screen->buttonParent->children().size(), 2u);
  EXPECT_TRUE(Locked(0));
  EXPECT_EQ(Entry(0)->priceText->text, "100");
  SaveManager::SetCoinsCount(99);
  Entry(0)->BuyTrick();
  EXPECT_EQ(Said(), WindowTricks::kNotEnoughCoins);
  EXPECT_TRUE(Locked(0));
  EXPECT_EQ(SaveManager::coinsCount(), 99);
  // Closes the refusal, so the next text read comes from a dialog opened by the purchase.
  dialog->_OK_();
  SaveManager::SetCoinsCount(100);  // exactly the price
  Entry(0)->BuyTrick();
  EXPECT_EQ(Said(), "Куплено: Твист");
  EXPECT_FALSE(Locked(0));
  EXPECT_TRUE(SaveManager::IsTrickBought("Твист"));
  EXPECT_EQ(SaveManager::coinsCount(), 0);
  // No frame has run since the purchase, so the counter must be refreshed by BuyTrick() itself.
  EXPECT_EQ(screen->coinsCountText->text, "0");
  EXPECT_TRUE(Locked(1));  // the other stays locked
}

TEST_F(TricksTest, ATuneTrickPausesTheMusicForItsLengthAndADanceAloneDoesNot) {
  screen->DoTrick(screen->tricks[1]);  // no tune
  Frames(2);
  EXPECT_EQ(PufkinAnimation::Instance->animator()->currentStateName(0), "trick_cartwheel");
  EXPECT_FALSE(MusicPaused());
  // About 3.3 s, then frame by frame until he is free. Asked too early, the second trick would
  // wait its turn and the tune's timing below would not hold.
  Frames(200);  // the cartwheel is over
  while (!PufkinAnimation::Instance->isFree()) Frames(1);

  screen->DoTrick(screen->tricks[0]);
  Frames(2);
  EXPECT_EQ(PufkinAnimation::Instance->animator()->currentStateName(0), "trick_twist");
  EXPECT_TRUE(MusicPaused());
  Frames(60 * 2);  // 2 of the tune's 3 seconds
  EXPECT_TRUE(MusicPaused());
  // In all 2 + 120 + 65 = 187 frames, about 3.12 s: just past the 3 s tune, while the check before
  // it stood at 122 frames, about 2.03 s.
  Frames(60 * 1 + 5);
  EXPECT_FALSE(MusicPaused());
}

TEST_F(TricksTest, ATrickAskedWhileHeIsBusyFollowsWhenHeIsFree) {
  PufkinAnimation::Instance->SetAnimationTrigger("Wave");
  Frames(3);
  // On a free Pufkin the trick would start at once and the test would prove nothing about waiting.
  ASSERT_FALSE(PufkinAnimation::Instance->isFree());
  screen->DoTrick(screen->tricks[1]);
  // Stops at the first frame that shows the trick, since a fixed wait could run past its end. The
  // cap is 240 frames, about 4 s.
  for (int i = 0; i < 240 && PufkinAnimation::Instance->animator()->currentStateName(0) != "trick_cartwheel"; ++i)
    Frames(1);
  EXPECT_EQ(PufkinAnimation::Instance->animator()->currentStateName(0), "trick_cartwheel");
}

// --- the coins shop

class CoinsTest : public ShopWorld {
 protected:
  // Leaves the screen closed, so a test can set the coins, the rated flag or the adverts before
  // Open().
  void SetUp() override {
    ShopWorld::SetUp();
    w.world.Instantiate("WindowCoinShop", [&](pk::Object& root) {
      root.SetActive(false);
      screen = root.AddComponent<WindowCoinShop>();
      screen->coinsCount = w.world.CreateObject("Coins", &root)->AddComponent<pk::Text>();
      shop = root.AddComponent<CoinsShop>();
      for (auto* h : {&shop->availableText, &shop->unavailableText, &shop->videoImg, &shop->txtRate, &shop->txtTT,
                      &shop->txtRated, &shop->txtTikToked})
        *h = w.world.CreateObject("Caption", &root);
      // The shop hides the advert button's parent. The button therefore needs a card of its own:
      // directly under the root, hiding the offer would hide the whole screen.
      pk::Object* card = w.world.CreateObject("VideoCard", &root);
      shop->btnAds = w.world.CreateObject("Ads", card)->AddComponent<SuperButton>();
      shop->btnRate = w.world.CreateObject("Rate", &root)->AddComponent<SuperButton>();
      shop->btnTikTok = w.world.CreateObject("TikTok", &root)->AddComponent<SuperButton>();
    });
  }
  void Open() {
    screen->object().SetActive(true);
    Frames(1);
  }

  // The advert layer over our house adverts, quick to load and to watch.
  AdsManager* MakeAds() {
    // Set before Configure() is handed the settings. In frames, loading takes 30 and a video 120,
    // which the waits in the tests have to outlast.
    w.world.settings().Set("ads.loadSeconds", 0.5);
    w.world.settings().Set("ads.closeSeconds", 1);
    w.world.settings().Set("ads.videoSeconds", 2);
    w.world.settings().Set("ads.skipRate", 0);
    pk::Object* root = kit::BuildCanvas(w.world, "AdsManager", 900);
    auto* ads = root->AddComponent<AdsManager>();
    ads->Configure(w.world.settings());
    return ads;
  }
  // Valid only while the manager's provider is the house one: the cast gives null for another
  // type.
  static HouseAdProvider& House(AdsManager* ads) { return *dynamic_cast<HouseAdProvider*>(ads->provider.get()); }
  void WatchToTheEnd(AdsManager* ads) {
    // 180 frames outlast the 2 s video. The 120 after the claim outlast the 0.5 s load, so the
    // caller can press again at once.
    Frames(60 * 3);
    House(ads).Close();  // the claim button
    Frames(60 * 2);      // the next video loads
  }

  WindowCoinShop* screen = nullptr;
  CoinsShop* shop = nullptr;
};

TEST_F(CoinsTest, RatingAndTheVideoPagePayOnceEachForGood) {
  // Starting from 10 rather than 0 tells adding the reward from setting it: 10 + 200 = 210, then
  // 210 + 200 = 410.
  SaveManager::SetCoinsCount(10);
  Open();
  EXPECT_TRUE(shop->btnRate->interactable);
  EXPECT_TRUE(shop->txtRate->activeSelf());
  shop->_Rate_();
  EXPECT_EQ(SaveManager::coinsCount(), 210);
  EXPECT_EQ(Said(), "Тебе начислено 200 дополнительных монет!");
  EXPECT_TRUE(SaveManager::gameRated());
  EXPECT_FALSE(shop->btnRate->interactable);
  EXPECT_TRUE(shop->txtRated->activeSelf());
  EXPECT_EQ(screen->coinsCount->text, "210");
  shop->_Rate_();  // pressed again through a stale screen
  EXPECT_EQ(SaveManager::coinsCount(), 210);

  shop->_OpenTikTok_();
  EXPECT_EQ(SaveManager::coinsCount(), 410);
  EXPECT_EQ(Said(), "Тебе начислено 200 дополнительных монет");
  EXPECT_TRUE(SaveManager::ttopened());
  shop->_OpenTikTok_();
  EXPECT_EQ(SaveManager::coinsCount(), 410);

  // Reopened (as after a restart): both stay used.
  screen->object().SetActive(false);
  Open();
  EXPECT_FALSE(shop->btnRate->interactable);
  EXPECT_FALSE(shop->btnTikTok->interactable);
}

TEST_F(CoinsTest, RatedFromTheSettingsTheShopOfferIsUsedAndNeverPays) {
  SaveManager::SetGameRated(true);
  SaveManager::SetCoinsCount(0);
  Open();
  EXPECT_FALSE(shop->btnRate->interactable);
  // Called directly, past the disabled button: the handler has to check the rated flag itself.
  shop->_Rate_();
  EXPECT_EQ(SaveManager::coinsCount(), 0);
}

// MakeAds() is not called, so the world has no adverts manager, and the whole card goes rather
// than just the button being disabled.
TEST_F(CoinsTest, WithoutAdvertsTheVideoOfferIsHidden) {
  Open();
  EXPECT_FALSE(shop->btnAds->object().parent()->activeSelf());
}

TEST_F(CoinsTest, EachWatchedVideoPaysFiftyAndEveryPressIsCounted) {
  SaveManager::SetCoinsCount(0);
  AdsManager* ads = MakeAds();
  Frames(1);  // the manager publishes itself on its first frame
  Open();
  EXPECT_TRUE(shop->btnAds->object().parent()->activeSelf());
  EXPECT_FALSE(shop->btnAds->interactable);  // still loading
  EXPECT_TRUE(shop->unavailableText->activeSelf());
  shop->_ShowAdsForCoins_();  // pressed anyway: counted, nothing paid
  EXPECT_EQ(SaveManager::coinsAdsWatched(), 1);
  Frames(60);  // a video loads while the page is open: the offer opens by itself
  ASSERT_TRUE(ads->videoReady());
  EXPECT_TRUE(shop->btnAds->interactable);
  EXPECT_TRUE(shop->availableText->activeSelf());
  for (int i = 0; i < 2; ++i) {
    shop->_ShowAdsForCoins_();
    WatchToTheEnd(ads);
    EXPECT_EQ(Said(), "Тебе начислено 50 дополнительных монет!");
    dialog->_OK_();
  }
  // Three presses are counted but two are paid, 2 x 50 = 100: the first came while the video was
  // still loading.
  EXPECT_EQ(SaveManager::coinsCount(), 100);
  EXPECT_EQ(SaveManager::coinsAdsWatched(), 3);
  // A video closed early never pays.
  ASSERT_TRUE(ads->videoReady());
  shop->_ShowAdsForCoins_();
  // About 1.17 s, past the 1 s of ads.closeSeconds but short of the video's 2 s.
  Frames(70);
  if (House(ads).CloseShown()) House(ads).Close();
  Frames(60 * 3);
  EXPECT_EQ(SaveManager::coinsCount(), 100);
}

}  // namespace
}  // namespace pufkin
