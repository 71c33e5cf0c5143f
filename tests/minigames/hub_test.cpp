// The game hub in the room as the game builds it: the toy box's sleep rule, the level locks with
// the paused game behind the refusal, the how-to text, leaving the games, and the game-over
// screen's payments (at once, the advert's doubling once, a second game over paying nothing).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/ui/text.h"
#include "game/character/bear_controller.h"
#include "game/ads/ads_manager.h"
#include "game/minigames/game_box.h"
#include "game/minigames/game_page.h"
#include "game/minigames/window_game_over.h"
#include "game/minigames/window_games.h"
#include "engine/audio/audio_source.h"
#include "game/minigames/page_music.h"
#include "game/room/main_controller.h"
#include "game/sound/sound_manager.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/scenes.h"
#include "game/state/save_manager.h"
#include "game/state/scene_indices.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"
#include "tests/state/state_fixture.h"

namespace pufkin {
namespace {

// The chat screen, which arrives with another part of the game.
class WindowChat final : public GUIWindow {};

// Level points at which ValuesController::GetLevel gives each level (steps of 100 growing x 1.2).
float PointsForLevel(int level) {
  // Level 1 skips the loop and gives 1; level 2 gives 100 + 1 = 101, level 3 gives 100 + 120 + 1 =
  // 221. The extra point puts the result past the threshold, so float rounding in the steps can't
  // leave it just short.
  float points = 0, step = 100;
  for (int l = 1; l < level; ++l, step *= 1.2f) points += step;
  return points + 1;
}

// Loads the real room scene and holds on to its windows, so the tests press the same handlers as
// the buttons and read the outcome from what is shown, the time scale and the saved coins.
class Hub : public ::testing::Test {
 protected:
  // The scene has to be registered before it can be loaded by index, and a few frames run before
  // the lookups. The final assertion stops a test here if a window is absent, since the tests use
  // these pointers unchecked.
  void SetUp() override {
    w.world.RegisterScene(kMainSceneIndex, std::string(kMainSceneName), BuildMainScene);
    w.world.LoadScene(kMainSceneIndex);
    Frames(3);
    room = MainController::Instance.Get();
    ASSERT_NE(room, nullptr);
    pages = w.world.FindObjectOfType<GamePage>(true);
    games = Windows::GetWindow<WindowGames>(w.world);
    over = Windows::GetWindow<WindowGameOver>(w.world);
    dialog = Windows::GetWindow<WindowDialog>(w.world);
    gameplay = Windows::GetWindow<WindowGameplay>(w.world);
    ASSERT_TRUE(pages && games && over && dialog && gameplay);
  }
  // One step is 16667 microseconds, about a sixtieth of a second, so Frames(3) is roughly 50 ms.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) w.world.Frame(16667);
  }
  // The frame after setting the points lets the level-up dialog appear, and it is closed at once;
  // left open, it would be taken for a refusal by tests that look at the same dialog. A failed
  // assertion here leaves only this helper, not the calling test.
  void SetLevel(int level) {
    SaveManager::SetLevelPoints(PointsForLevel(level));
    ASSERT_EQ(ValuesController::GetLevel(), level);
    Frames(1);
    if (dialog->object().activeSelf()) dialog->_OK_();  // the level-up reward
  }
  // The index must be from 0 to kPageCount - 1: the -1 that means "leave the games" would become a
  // huge size_t. It reads the page's own active flag, not its parents'.
  bool PageShown(int i) { return pages->gamesPages[static_cast<size_t>(i)].Get()->activeSelf(); }
  std::string DialogText() { return dialog->dialogText.Get()->text; }
  std::string Text(const pk::Handle<pk::Text>& t) { return t.Get()->text; }
  bool Shown(const pk::Handle<pk::Object>& o) { return o.Get()->activeSelf(); }

  // The world owns the scene; the pointers below are only borrowed from it and set by SetUp.
  test::StateWorld w;
  MainController* room = nullptr;
  GamePage* pages = nullptr;
  WindowGames* games = nullptr;
  WindowGameOver* over = nullptr;
  WindowDialog* dialog = nullptr;
  WindowGameplay* gameplay = nullptr;
};

// The cases run in order of rising level, so each locked page is first refused and then opened
// once its level is reached: page 3 is turned down at level 4 and starts at level 5. The last case
// checks that page 0 still opens at a high level.
TEST_F(Hub, LevelLocksRefuseWithTheirMessageAndStopTheGameUntilOk) {
  struct Case {
    int level, page;
    const char* refusal;  // null: the page starts
  } cases[] = {
      {1, 0, nullptr},
      {1, 1, "Эта игра доступна со 2-го уровня."},
      {2, 1, nullptr},
      {2, 2, "Эта игра доступна с 4-го уровня."},
      {4, 2, nullptr},
      {4, 3, "Эта игра доступна с 5-го уровня."},
      {5, 3, nullptr},
      {5, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", page " + std::to_string(c.page));
    SetLevel(c.level);
    // Leaves the page that the previous case may have opened, so each case starts from the room.
    pages->_ChooseGame_(-1);
    gameplay->_OpenGamesWindow_();
    ASSERT_TRUE(games->object().activeSelf());
    pages->_ChooseGame_(c.page);
    if (c.refusal) {
      EXPECT_TRUE(dialog->object().activeSelf());
      EXPECT_EQ(DialogText(), c.refusal);
      EXPECT_EQ(w.world.timeScale(), 0);
      EXPECT_FALSE(PageShown(c.page));
      EXPECT_TRUE(games->object().activeSelf()) << "the games screen stays behind the refusal";
      dialog->_OK_();
      EXPECT_EQ(w.world.timeScale(), 1);
      continue;
    }
    EXPECT_FALSE(dialog->object().activeSelf());
    // Checks all the pages, not just the chosen one, so a page left on from an earlier case fails
    // here too.
    for (int i = 0; i < GamePage::kPageCount; ++i) EXPECT_EQ(PageShown(i), i == c.page);
    EXPECT_EQ(pages->currentGameIndex(), c.page);
    EXPECT_FALSE(games->object().activeSelf());
    EXPECT_TRUE(gameplay->object().activeSelf());
    EXPECT_EQ(room->CurrentAction, ActionType::Smile);
    EXPECT_TRUE(room->actionsObjects[2].Get()->activeSelf());
    EXPECT_TRUE(room->gamesButtons.Get()->activeSelf());
    EXPECT_FALSE(room->gameplayButtons.Get()->activeSelf());
  }
}

TEST_F(Hub, HowToTextHoldsTheGameAtSpeedZeroUntilOk) {
  const char* texts[] = {"Нажимай на кнопку, когда прицел будет на яблоке",
                         "Успей нажать на Брумку, пока он не сховался в норку",
                         "Перемещай Брумку влево или вправо, уклоняясь от препятствий",
                         "Нажимай на экран чтобы Брумка прошел между леденцов"};
  // Level 5 is enough for all four pages, so no refusal can take the place of the how-to text in
  // the shared dialog.
  SetLevel(5);
  for (int page = 0; page < GamePage::kPageCount; ++page) {
    pages->_ChooseGame_(page);
    pages->HowToPlay();
    EXPECT_EQ(DialogText(), texts[page]);
    EXPECT_EQ(w.world.timeScale(), 0);
    // Frames go on being stepped while the time scale is zero, which gives anything that might
    // wrongly resume the game a chance to do so.
    Frames(5);
    EXPECT_EQ(w.world.timeScale(), 0) << "nothing but OK resumes the game";
    dialog->_OK_();
    EXPECT_EQ(w.world.timeScale(), 1);
  }
}

TEST_F(Hub, LeavingTheGamesGivesTheRoomBackAsItWas) {
  SetLevel(5);
  // The camera and the holder are references that follow the live objects, while the positions,
  // rotation and scale are copies taken before any game opens. The checks at the end compare the
  // two.
  pk::Object& camera = pk::Camera::Main(w.world)->object();
  const pk::Vec3 cameraAt = camera.localPosition;
  const pk::Quat cameraTurn = camera.localRotation;
  pk::Object& holder = BearController::Instance.Get()->object();
  const pk::Vec3 bearAt = holder.localPosition, bearSize = holder.localScale;

  pk::AudioSource* music = SoundManager::Instance.Get()->music.Get();
  const pk::AudioClipPtr roomMusic = music->clip;
  auto tuneOf = [&](int page) { return pages->gamesPages[static_cast<size_t>(page)].Get()->GetComponent<PageMusic>()->tune; };
  // Both tunes must be set, or the later comparisons could pass by matching one null clip with
  // another.
  ASSERT_TRUE(tuneOf(3) && tuneOf(2));

  gameplay->_ChooseFap_();
  pages->_ChooseGame_(3);  // the snake game hides Pufkin
  EXPECT_EQ(music->clip, tuneOf(3));
  Frames(2);
  // He is hidden by a zero scale, so leaving the games has to bring the scale back, which is
  // checked at the end.
  EXPECT_EQ(holder.localScale.x, 0);
  EXPECT_NE(camera.localPosition.y, cameraAt.y);
  pk::Object* change = w.world.Find("Canvas/WindowGameplay/GamesButtons/ChangeGameButton");
  EXPECT_TRUE(change->activeSelf());
  // Changing page without passing through the room is the risky path: if the room's view were
  // saved again here, leaving would restore a height of -33 instead of the room's own.
  pages->_ChooseGame_(2);  // straight to another page: the camera stays below the room
  Frames(2);
  EXPECT_FLOAT_EQ(camera.localPosition.y, -33);
  EXPECT_TRUE(change->activeSelf()) << "the change-game button stays with the next page";
  EXPECT_EQ(music->clip, tuneOf(2));
  pages->_ChooseGame_(-1);
  Frames(1);
  for (int i = 0; i < GamePage::kPageCount; ++i) EXPECT_FALSE(PageShown(i));
  EXPECT_FLOAT_EQ(camera.localPosition.y, cameraAt.y);
  EXPECT_FLOAT_EQ(camera.localPosition.z, cameraAt.z);
  EXPECT_FLOAT_EQ(camera.localRotation.x, cameraTurn.x);
  EXPECT_FLOAT_EQ(holder.localPosition.y, bearAt.y);
  EXPECT_FLOAT_EQ(holder.localScale.x, bearSize.x);
  EXPECT_TRUE(room->gameplayButtons.Get()->activeSelf());
  EXPECT_FALSE(room->gamesButtons.Get()->activeSelf());
  EXPECT_FALSE(change->activeSelf());
  EXPECT_EQ(music->clip, roomMusic) << "the room's music again";
}

TEST_F(Hub, ToyBoxPlaysOnlyAboveSixtySleep) {
  // Switches the room to the action whose objects hold the toy box. Tapping the closed box then
  // swaps it for the open one, and only the open one leads to the games.
  gameplay->_ChooseFap_();
  auto* closed = w.world.Find("Actions/ActionSmile/ClosedBox")->GetComponent<GameBoxActivator>();
  ASSERT_NE(closed, nullptr);
  EXPECT_TRUE(closed->object().activeInHierarchy());
  closed->Tap();
  GameBox* box = w.world.Find("Actions/ActionSmile/GameBox")->GetComponent<GameBox>();
  EXPECT_TRUE(box->object().activeInHierarchy());
  EXPECT_FALSE(closed->object().activeSelf());

  ValuesController* needs = w.world.FindObjectOfType<ValuesController>(true);
  auto setSleep = [&](float v) {
    needs->values[static_cast<size_t>(ActionType::Sleep)] = v;
  };
  // The limit is strict: 60 is refused and 60.1 is enough. Both sides are tried so that a change
  // from "above" to "at least" is caught.
  setSleep(60);
  box->Tap();
  EXPECT_FALSE(games->object().activeSelf()) << "at exactly 60 he is too sleepy";
  EXPECT_TRUE(gameplay->object().activeSelf());
  setSleep(60.1f);
  // Over the chat the box does nothing at all.
  pk::Object* chat = w.world.CreateObject("WindowChat", w.world.Find("Canvas"));
  chat->AddComponent<WindowChat>();
  box->Tap();
  EXPECT_FALSE(games->object().activeSelf());
  // The same tap with the same sleep value works once the chat is gone, which shows that the chat
  // alone was holding the box back.
  w.world.Destroy(chat);
  Frames(1);
  box->Tap();
  EXPECT_TRUE(games->object().activeSelf());
  EXPECT_FALSE(gameplay->object().activeSelf());
}

// Stands in for an advert by keeping the reward callback instead of running it, so the test
// decides when and how often it arrives. The callables from Make() capture this object, so it must
// outlive their use.
struct FakeAdvert {
  bool ready = true;
  std::function<void()> reward;  // what the advert would call once watched
  RewardedAdvert Make() {
    return {[this] { return ready; }, [this](std::function<void()> onReward) { reward = std::move(onReward); }};
  }
};

// With 140 coins the balance goes up by 140 on opening and by 140 more after the advert, 280 in
// all. The zero case covers the labels: a plain "0" when opened, but "+0" for the doubled sum.
TEST_F(Hub, GameOverPaysAtOnceAndTheAdvertDoublesOnce) {
  struct Case {
    int coins;
    const char *shown, *doubled;
  } cases[] = {{140, "+140", "+280"}, {0, "0", "+0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    FakeAdvert advert;
    over->advert = advert.Make();
    const int before = SaveManager::coinsCount();
    int restarts = 0;
    over->Open(7, c.coins, [&] { ++restarts; });
    EXPECT_EQ(Text(over->scoreText), "Счет: 7");
    EXPECT_EQ(Text(over->coinsCount), c.shown);
    EXPECT_EQ(Text(over->doubleText), c.doubled);
    EXPECT_EQ(SaveManager::coinsCount(), before + c.coins) << "paid when the screen opens";
    EXPECT_EQ(room->shownCoins(), std::to_string(before + c.coins));
    EXPECT_TRUE(Shown(over->adsButton));
    EXPECT_TRUE(Shown(over->restartBtn));
    EXPECT_FALSE(Shown(over->restartMiddleBtn));

    // The odd values make a leak easy to see: the score would read 99, 1000 more coins would be
    // paid, and the restart count would jump by 100 instead of ending at 1.
    over->Open(99, 1000, [&] { restarts += 100; });  // a second game over while shown
    EXPECT_EQ(Text(over->scoreText), "Счет: 7");
    EXPECT_EQ(SaveManager::coinsCount(), before + c.coins);

    over->_ShowAdsForCoins_();
    // Calling an empty std::function would throw, so the test first makes sure the screen really
    // handed over its callback.
    ASSERT_TRUE(advert.reward);
    advert.reward();
    advert.reward();  // a reward delivered twice pays once
    EXPECT_EQ(SaveManager::coinsCount(), before + 2 * c.coins);
    EXPECT_EQ(Text(over->coinsCount), std::string("+") + std::to_string(2 * c.coins));
    EXPECT_FALSE(Shown(over->adsButton));
    EXPECT_TRUE(Shown(over->x2Button));

    over->Restart();
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(over->object().activeSelf());
  }
}

TEST_F(Hub, WithoutAnAdvertTheCentredRestartShowsAndCoinsArePaidOnce) {
  const int before = SaveManager::coinsCount();
  // This advert reports not ready but would pay immediately if shown, so a balance of exactly 140
  // more also proves that opening the screen doesn't start it.
  over->advert = {[] { return false; }, [](std::function<void()> onReward) { onReward(); }};
  over->Open(3, 140, nullptr);
  EXPECT_FALSE(Shown(over->adsButton));
  EXPECT_FALSE(Shown(over->restartBtn));
  EXPECT_TRUE(Shown(over->restartMiddleBtn));
  EXPECT_EQ(SaveManager::coinsCount(), before + 140);
  // With no advert to give, the manager's empty seam offers nothing either.
  over->Close();
  // The screen had to be closed first, because an Open while it is shown is ignored. An empty
  // advert makes it fall back on the ads manager.
  over->advert = {};
  over->Open(3, 10, nullptr);
  // The expected value is worked out at run time, so the check holds with a manager, without one,
  // and whether or not a video is ready. The next line then requires exactly one of the two
  // buttons.
  EXPECT_EQ(Shown(over->adsButton), AdsManager::Instance.Get() && AdsManager::Instance.Get()->videoReady());
  EXPECT_NE(Shown(over->adsButton), Shown(over->restartMiddleBtn));
}

TEST_F(Hub, SceneGameButtonsStayHiddenWhileTheirScenesDoNotExist) {
  gameplay->_OpenGamesWindow_();
  ASSERT_EQ(games->sceneGames.size(), 2u);
  for (const auto& g : games->sceneGames) EXPECT_FALSE(g.button.Get()->activeSelf());
  games->_BackToGameplay_();
  // The index and the scene are both set before the window is opened again, as the buttons are
  // expected to be right after opening. The second entry is left alone and must stay hidden, so
  // one existing scene doesn't reveal both buttons.
  games->sceneGames[0].buildIndex = 7;  // as the settings would name the runner's scene
  w.world.RegisterScene(7, "Runner", [](pk::World&) {});
  gameplay->_OpenGamesWindow_();
  EXPECT_TRUE(games->sceneGames[0].button.Get()->activeSelf());
  EXPECT_FALSE(games->sceneGames[1].button.Get()->activeSelf());
}

}  // namespace
}  // namespace pufkin
