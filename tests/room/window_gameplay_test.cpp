// The gameplay screen on its own: the rate question after five minutes of play on this screen
// (scaled time only, once per install), its two answers, and the store link it may open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "game/state/save_manager.h"
#include "game/ui/app_links.h"
#include "game/ui/window_dialog.h"
#include "game/room/window_gameplay.h"
#include "tests/room/room_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin {
namespace {

using test::RoomWorld;

// Sets up a gameplay screen, a dialog and the app links in a small world without the rest of the
// room. Tests let game time pass with Play, answer through the dialog's button methods and read
// what happened from the dialog, the time scale and the list of opened links. Passing a store path
// lets one world continue from the saved game of an earlier one.
class RateWorld {
 public:
  explicit RateWorld(const std::string& storePath = "") : w(storePath) {
    dialog = w.AddDialog();
    pk::Object* screen = w.world.CreateObject("WindowGameplay");
    gameplay = screen->AddComponent<WindowGameplay>();
    auto* links = w.world.AddService(std::make_unique<AppLinks>(w.world));
    // Links are recorded instead of opened. The lambda keeps this object's address, so a RateWorld
    // must stay where it was built and not be copied or moved.
    links->openUrl = [this](const std::string& url) { opened.push_back(url); };
    w.world.settings().Set("store.appId", "ru.pufkinland.game");
  }
  // Game time in half-second frames (the screen adds the scaled frame time).
  void Play(double seconds) {
    // Two frames per second, with 0.5 added so the cast rounds to the nearest frame: 299.5 s gives
    // 599 frames. Frames run at the same count when time is paused.
    for (int i = 0, n = static_cast<int>(seconds * 2 + 0.5); i < n; ++i) w.world.Frame(500000);
  }
  // True for any open dialog, so tests that care which question is up compare the text too.
  bool asking() const { return dialog->object().activeSelf(); }
  const std::string& text() const { return RoomWorld::DialogText(*dialog); }

  RoomWorld w;
  WindowDialog* dialog = nullptr;
  WindowGameplay* gameplay = nullptr;
  std::vector<std::string> opened;
};

TEST(RateQuestion, AsksOnceAfterFiveMinutesOnThisScreenAndNeverAgain) {
  pk::test::TempDir dir;
  const std::string store = dir / "store.db";
  {
    // Lives in its own block so that it is destroyed before the second world opens the same store.
    RateWorld r(store);
    r.Play(299.5);
    EXPECT_FALSE(r.asking());
    EXPECT_FALSE(SaveManager::gameRated());
    // Two more frames bring the total from 299.5 s to 300.5 s.
    r.Play(1);  // passes 300 s
    ASSERT_TRUE(r.asking());
    EXPECT_EQ(r.text(), "Ну что, тебе понравилась игра?))");
    EXPECT_TRUE(SaveManager::gameRated());  // stored at once, whatever the answer
    EXPECT_EQ(r.w.world.timeScale(), 0);
    r.dialog->_NO_();
    EXPECT_FALSE(r.asking());
    EXPECT_EQ(r.w.world.timeScale(), 1);
    // More than two further five-minute spans, so a timer that merely started over would ask
    // again.
    r.Play(700);
    EXPECT_FALSE(r.asking());
    EXPECT_TRUE(r.opened.empty());
  }
  {
    // A restart on the same saved game: the timer starts again, the question does not.
    RateWorld r(store);
    r.Play(700);
    EXPECT_FALSE(r.asking());
  }
}

TEST(RateQuestion, TimeOnOtherScreensPausedOrAwayDoesNotCount) {
  struct Case {
    const char* name;
    std::function<void(RateWorld&, bool)> hold;  // true: start holding, false: stop
  };
  const std::vector<Case> cases = {
      {"another screen is open", [](RateWorld& r, bool on) { r.gameplay->object().SetActive(!on); }},
      {"a dialog pauses the game", [](RateWorld& r, bool on) { r.w.world.SetTimeScale(on ? 0 : 1); }},
      {"the app is in the background", [](RateWorld& r, bool on) { r.w.world.ApplicationPause(on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RateWorld r;
    r.Play(200);
    c.hold(r, true);
    // If held time counted, the total would be 600 s and the question would already be up.
    r.Play(400);
    c.hold(r, false);
    EXPECT_FALSE(r.asking());
    // 200 s before the hold plus 99.5 s after it makes 299.5 s: the timer has to keep its earlier
    // time without adding the held 400 s. The next second crosses the limit.
    r.Play(99.5);
    EXPECT_FALSE(r.asking());
    r.Play(1);
    EXPECT_TRUE(r.asking());
  }
}

TEST(RateQuestion, YesThenYesOpensTheStorePageAndResumes) {
  RateWorld r;
  pk::LogCapture log;
  r.Play(301);
  ASSERT_TRUE(r.asking());
  r.dialog->_YES_();
  EXPECT_EQ(log.Count("Like it"), 1);
  // The first yes leads straight to a second question in the same dialog, so it is still open.
  ASSERT_TRUE(r.asking());
  EXPECT_EQ(r.text(), "А хочешь поставить оценку в Google Play? :)");
  r.dialog->_YES_();
  EXPECT_FALSE(r.asking());
  EXPECT_EQ(r.w.world.timeScale(), 1);
  ASSERT_EQ(r.opened.size(), 1u);
  EXPECT_EQ(r.opened[0], "market://details?id=ru.pufkinland.game");
  EXPECT_TRUE(SaveManager::gameRated());
}

TEST(RateQuestion, YesThenNoOnlyResumes) {
  RateWorld r;
  r.Play(301);
  r.dialog->_YES_();
  // Time is stopped by hand, so the check below passes only if the no answer itself starts it
  // again.
  r.w.world.SetTimeScale(0);
  r.dialog->_NO_();
  EXPECT_FALSE(r.asking());
  EXPECT_EQ(r.w.world.timeScale(), 1);
  EXPECT_TRUE(r.opened.empty());
}

TEST(RateQuestion, StoreUrlTakesOnlyAPlainPackageName) {
  struct Case {
    const char* id;
    const char* url;
  };
  // Letters, digits, dots and underscores pass. An empty name, or one with any of the other
  // characters tried here, gives an empty URL; an "&", for example, would otherwise add a second
  // parameter to the link.
  for (const Case& c : {Case{"ru.pufkinland.game", "market://details?id=ru.pufkinland.game"},
                        Case{"com.example_app2", "market://details?id=com.example_app2"}, Case{"", ""},
                        Case{"ru.game&x=1", ""}, Case{"ru.game id", ""}, Case{"../../etc", ""},
                        Case{"ru.game\nrm", ""}})
    EXPECT_EQ(WindowGameplay::StoreUrl(c.id), c.url) << c.id;
}

TEST(LeaderboardQuestion, NoRemembersTheAnswerAndBothResume) {
  for (bool yes : {true, false}) {
    RateWorld r;
    r.gameplay->OpenLeaderboardQuestion();
    EXPECT_EQ(r.w.world.timeScale(), 0);
    EXPECT_EQ(r.text(), "Куку :) Хочешь посмотреть рейтинг игроков? Там уже много народу.");
    if (yes) r.dialog->_YES_();
    else r.dialog->_NO_();
    EXPECT_EQ(r.w.world.timeScale(), 1);
    // Only no sets the flag; after yes it stays false.
    EXPECT_EQ(SaveManager::leaderboardShown(), !yes);
  }
}

}  // namespace
}  // namespace pufkin
