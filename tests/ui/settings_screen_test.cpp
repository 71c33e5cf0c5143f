// The settings screen's rules: the switches (absent means on, obeyed at once), the mail link's
// escaping, the rating flag even without a store page, the quit; and the count-down clock text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/state/save_manager.h"
#include "game/ui/app_links.h"
#include "game/ui/screen_decor.h"
#include "game/ui/window_info.h"
#include "game/ui/window_settings.h"

namespace pufkin {
namespace {

// Runs a settings window in a bare world and checks what its presses leave in the store, on the
// images and in the list of opened addresses. The fixture hands its store to SaveManager, which is
// reached through static calls, and swaps the link opener for one that only records, so nothing
// leaves the process. Each fixture test starts with a new world, store and list. The clock text
// test at the end needs no world, as it calls a static function.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = world.AddService(std::make_unique<pk::KeyValueStore>(""));
    SaveManager::SetStore(store);
    auto& links = world.EnsureService<AppLinks>();
    links.openUrl = [this](const std::string& url) { opened.push_back(url); };
    world.Instantiate("WindowSettings", [&](pk::Object& root) {
      // The root is switched off before the component is added and on again only after the three
      // fields are set, so whatever the window does on being enabled finds its images and text.
      root.SetActive(false);
      settings = root.AddComponent<WindowSettings>();
      settings->musicButton = world.CreateObject("Music", &root)->AddComponent<pk::Image>();
      settings->soundButton = world.CreateObject("Sound", &root)->AddComponent<pk::Image>();
      settings->versionText = world.CreateObject("Version", &root)->AddComponent<pk::Text>();
    });
    settings->object().SetActive(true);
  }

  pk::World world;
  // Borrowed, like settings below: the world took ownership of the store in SetUp, so nothing here
  // may delete it.
  pk::KeyValueStore* store = nullptr;
  WindowSettings* settings = nullptr;
  std::vector<std::string> opened;
};

TEST_F(SettingsTest, SwitchesFlipTheSavedFlagsAndTheirImages) {
  EXPECT_FALSE(store->HasKey("musicOn"));
  EXPECT_FLOAT_EQ(settings->musicButton->color.a, 1);  // absent: on
  EXPECT_EQ(settings->versionText->text, "ver. " + WindowSettings::Version(world));
  settings->MusicChange();
  // An absent flag counts as on, so the first press has to write 0, not 1.
  EXPECT_EQ(store->GetInt("musicOn"), 0);
  EXPECT_FLOAT_EQ(settings->musicButton->color.a, 0.5f);
  // The sound image keeps full alpha, which shows that the two switches do not share state.
  EXPECT_FLOAT_EQ(settings->soundButton->color.a, 1);
  settings->MusicChange();
  EXPECT_EQ(store->GetInt("musicOn"), 1);
  EXPECT_FLOAT_EQ(settings->musicButton->color.a, 1);
  store->SetInt("soundsOn", 2);  // not exactly 1: off
  // As 2 reads as off, the flip lands on 1; taking any non-zero value as on would give 0 here.
  settings->SoundChange();
  EXPECT_EQ(store->GetInt("soundsOn"), 1);
}

TEST_F(SettingsTest, LinksAreSafeAndRatingCountsEvenWithoutAStorePage) {
  // Text is escaped byte by byte in UTF-8: П becomes %D0%9F. A space turns into %20 and a literal
  // plus into %2B.
  EXPECT_EQ(WindowSettings::MailLink("support@pufkinland.ru", "Пуфкинленд [0.1.0]", "a+b c"),
            "mailto:support@pufkinland.ru?subject=%D0%9F%D1%83%D1%84%D0%BA%D0%B8%D0%BD%D0%BB%D0%B5%D0%BD%D0%B4%20%5B0.1.0%5D"
            "&body=a%2Bb%20c");
  EXPECT_EQ(WindowSettings::MailLink("a@b.c?bcc=x@y.z", "s", "b"), "");  // no headers smuggled in
  EXPECT_EQ(WindowSettings::StoreUrl("ru.pufkin.game"), "market://details?id=ru.pufkin.game");
  // Refusal is an empty string: the & would have started a second query parameter.
  EXPECT_EQ(WindowSettings::StoreUrl("ru.pufkin&x=1"), "");
  EXPECT_EQ(WindowSettings::WebUrl("javascript:alert(1)"), "");

  world.settings().Set("store.appId", "not a package");
  settings->_Rate_();
  EXPECT_TRUE(SaveManager::gameRated());
  EXPECT_TRUE(opened.empty());
  world.settings().Set("store.appId", "ru.pufkinland.game");
  world.settings().Set("store.tiktokUrl", "https://www.tiktok.com/@pufkinland");
  settings->_Rate_();
  settings->_OpenTikTok_();
  EXPECT_TRUE(SaveManager::ttopened());
  // Exactly two entries in press order, so the earlier press with the unusable id added none.
  EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=ru.pufkinland.game",
                                               "https://www.tiktok.com/@pufkinland"}));
  settings->_Quit_();
  EXPECT_TRUE(world.quitRequested());
}

TEST_F(SettingsTest, ThePausingInfoScreenStopsTheGameWhileOpen) {
  pk::Object* root = world.CreateObject("WindowInfoGame");
  root->SetActive(false);
  root->AddComponent<WindowInfoGame>();
  root->SetActive(true);
  EXPECT_EQ(world.timeScale(), 0);
  root->SetActive(false);
  EXPECT_EQ(world.timeScale(), 1);
}

TEST(Timers, TextIsWholeMinutesAndSeconds) {
  // Fractions are cut, not rounded: 125.7 is 2 minutes and 5.7 seconds, shown as 02:05, and 59.9
  // stays 00:59.
  const std::pair<float, const char*> cases[] = {{125.7f, "02:05"}, {59.9f, "00:59"}, {60, "01:00"}, {0, "00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Timers::TimerText(seconds), text) << seconds;
}

}  // namespace
}  // namespace pufkin
