// The screen framework: dialogs and their time-scale rule, the pop-in, screen lookup, the game's
// press-and-shrink buttons and the loading screen.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ui/gui_window.h"
#include "game/ui/loading_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"
#include "ui_test_util.h"

namespace pufkin {
namespace {

using pk::test::UiWorld;

// Adds nothing to the base window. It gives the lookup by type a concrete class to find, and one
// that is not the dialog.
class WindowSettingsStub final : public GUIWindow {};

struct DialogFixture : ::testing::Test {
  UiWorld u;
  WindowDialog* dialog = nullptr;
  void SetUp() override {
    dialog = kit::BuildDialog(*u.canvas);
    u.Frame();
  }
  // Finds hidden buttons too, which Shown relies on. The name must be a child of Panel, because
  // the result is dereferenced without a check.
  pk::Object& Btn(const char* name) { return *u.world.Find(std::string("Canvas/WindowDialog/Panel/") + name); }
  // Looks at the whole parent chain, so a button of a closed dialog also counts as not shown.
  bool Shown(const char* name) { return Btn(name).activeInHierarchy(); }
  std::string Text() { return dialog->dialogText.Get()->text; }
};

// A null "no" action still leaves a working NO button: the tap closes the dialog, logs "Close" and
// puts the time scale back from 0 to 1 without touching the "yes" action.
TEST_F(DialogFixture, QuestionWithoutNoLogsCloseClosesAndResumesTime) {
  int yes = 0;
  u.world.SetTimeScale(0);
  dialog->OpenQuestion("Ну что, тебе понравилась игра?))", [&] { ++yes; }, nullptr);
  u.Frame(30);  // the pop-in runs while paused
  EXPECT_TRUE(dialog->object().activeSelf());
  EXPECT_EQ(Text(), "Ну что, тебе понравилась игра?))");
  EXPECT_TRUE(Shown("YesBtn"));
  EXPECT_TRUE(Shown("NoBtn"));
  EXPECT_FALSE(Shown("OkBtn"));
  pk::LogCapture log;
  u.Tap(Btn("NoBtn"));
  EXPECT_TRUE(log.Contains("Close"));
  EXPECT_FALSE(dialog->object().activeSelf());
  EXPECT_EQ(u.world.timeScale(), 1);
  EXPECT_EQ(yes, 0);
}

// The second open comes without a close in between, so it has to replace the text, the set of
// buttons and the stored actions of the question. The single "ok" in the list shows that neither
// old callback ran.
TEST_F(DialogFixture, InfoAfterQuestionShowsOnlyOkAndCallsOnlyTheNewAction) {
  std::vector<std::string> calls;
  dialog->OpenQuestion("Вопрос?", [&] { calls.push_back("yes"); }, [&] { calls.push_back("no"); });
  dialog->OpenInfo("Новый уровень!", [&] { calls.push_back("ok"); });
  u.Frame(30);
  EXPECT_FALSE(Shown("YesBtn"));
  EXPECT_FALSE(Shown("NoBtn"));
  EXPECT_TRUE(Shown("OkBtn"));
  u.world.SetTimeScale(0);
  u.Tap(Btn("OkBtn"));
  EXPECT_EQ(calls, std::vector<std::string>{"ok"});
  EXPECT_EQ(u.world.timeScale(), 1);
  EXPECT_FALSE(dialog->object().activeSelf());
}

TEST_F(DialogFixture, CallbackRunsAfterClosingAndMayChainAQuestion) {
  std::vector<std::string> calls;
  dialog->OpenQuestion("Первый?", [&] {
    // The dialog must already be closed when the callback runs. If closing came afterwards, it
    // would hide the second question that this callback has just opened.
    EXPECT_FALSE(dialog->object().activeSelf());
    dialog->OpenQuestion("А второй?", [&] { calls.push_back("second yes"); }, [&] { calls.push_back("second no"); });
  }, nullptr);
  u.Frame(30);
  u.Tap(Btn("YesBtn"));
  // No frame has passed since the tap, so the chained question is already open within the same
  // release.
  EXPECT_TRUE(dialog->object().activeSelf());
  EXPECT_EQ(Text(), "А второй?");
  u.Frame(30);
  u.Tap(Btn("NoBtn"));
  EXPECT_EQ(calls, std::vector<std::string>{"second no"});
}

TEST_F(DialogFixture, EmptyOkOnlyCloses) {
  dialog->OpenInfo("Готово", nullptr);
  u.Frame(30);
  u.world.SetTimeScale(0);
  u.Tap(Btn("OkBtn"));
  EXPECT_FALSE(dialog->object().activeSelf());
  EXPECT_EQ(u.world.timeScale(), 1);
}

TEST_F(DialogFixture, PopInScalesFromNinetyPercentOnUnscaledTime) {
  u.world.SetTimeScale(0);
  dialog->OpenInfo("Пауза", nullptr);
  EXPECT_FLOAT_EQ(dialog->object().localScale.x, 0.9f);
  u.Frame(6);  // 0.1 s
  float mid = dialog->object().localScale.x;
  EXPECT_GT(mid, 0.9f);
  EXPECT_LT(mid, 1.0f);
  u.Frame(20);
  EXPECT_FLOAT_EQ(dialog->object().localScale.x, 1.0f);
}

TEST(GUIWindow, OpenInTheRoomSwitchesSlapTriggersOffButTheDialogDoesNot) {
  UiWorld u;
  std::vector<bool> calls;
  // The event belongs to the class and not to one window, so this one listener hears windows of
  // both scenes.
  auto listening = GUIWindow::slapTriggersWanted.Listen([&](bool on) { calls.push_back(on); });
  u.world.RegisterScene(0, "Main", [](pk::World& w) {
    pk::Object* canvas = kit::BuildCanvas(w);
    kit::MakeScreen(*canvas, "WindowSettings")->AddComponent<WindowSettingsStub>();
    kit::BuildDialog(*canvas);
  });
  // Scene 3 holds the same settings window as scene 0, so only the scene differs when the window
  // is opened again below.
  u.world.RegisterScene(3, "Runner", [](pk::World& w) {
    pk::Object* canvas = kit::BuildCanvas(w);
    kit::MakeScreen(*canvas, "WindowSettings")->AddComponent<WindowSettingsStub>();
  });
  u.world.LoadScene(0);
  u.Frame();
  auto* settings = Windows::GetWindow<WindowSettingsStub>(u.world);  // found while closed
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->object().activeSelf());
  // The dialog is a GUIWindow as well, yet opening it in the room must not reach the listener.
  Windows::GetWindow<WindowDialog>(u.world)->OpenInfo("Привет", nullptr);
  EXPECT_TRUE(calls.empty());
  settings->Open();
  EXPECT_TRUE(settings->object().activeSelf());
  EXPECT_EQ(calls, std::vector<bool>{false});
  settings->Close();
  EXPECT_FALSE(settings->object().activeSelf());

  u.world.LoadScene(3);
  u.Frame();
  Windows::GetWindow<WindowSettingsStub>(u.world)->Open();
  // The list only grows, so a size of 1 also shows that neither Close nor the scene change
  // reported anything.
  EXPECT_EQ(calls.size(), 1u);  // not the room: slaps are left alone
}

struct SuperButtonFixture : ::testing::Test {
  UiWorld u;
  SuperButton* button = nullptr;
  int clicks = 0;
  void SetUp() override {
    button = kit::MakeButton(*u.canvas, "Play", "Играть", kit::style::kGreen, {220, 80});
    // Set before the first frame, so that startSize takes up 1.2. With a start scale of 1, a
    // button that wrongly returned to 1 would go unnoticed.
    button->object().localScale = {1.2f, 1.2f, 1};
    button->onClick.AddListener([this] { ++clicks; });
    u.Frame();
  }
};

// The shrink multiplies the start scale on every axis: x goes from 1.2 to 1.14 and z from 1 to
// 0.95. Dragging off restores the size before the release, and that release outside does not
// click.
TEST_F(SuperButtonFixture, PressShrinksDragOffRestoresClickOnlyOnReleaseInside) {
  pk::Object& o = button->object();
  EXPECT_EQ(button->startSize, (pk::Vec3{1.2f, 1.2f, 1}));
  pk::Vec2 p = u.PointOf(o);
  u.Down(p);
  EXPECT_FLOAT_EQ(o.localScale.x, 1.2f * 0.95f);
  EXPECT_FLOAT_EQ(o.localScale.z, 0.95f);
  u.Move({p.x, p.y + 200});  // off the button
  EXPECT_EQ(o.localScale, button->startSize);
  u.Up({p.x, p.y + 200});
  EXPECT_EQ(clicks, 0);

  u.Down(p);
  u.Up(p);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(o.localScale, button->startSize);
}

// A screen closed under a held finger (a game ending, a page switching) never sends the release;
// the button must not come back shrunk the next time the screen opens.
TEST_F(SuperButtonFixture, HiddenWhileHeldComesBackAtItsSize) {
  pk::Object& o = button->object();
  pk::Vec2 p = u.PointOf(o);
  u.Down(p);
  ASSERT_FLOAT_EQ(o.localScale.x, 1.2f * 0.95f);
  o.SetActive(false);
  // The finger lifts while the button is inactive, so this release must neither click now nor
  // count later. The full press below shows that no half-finished press is left behind.
  u.Up(p);
  o.SetActive(true);
  EXPECT_EQ(o.localScale, button->startSize);
  EXPECT_EQ(clicks, 0);
  u.Down(p);
  u.Up(p);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(o.localScale, button->startSize);
}

// Pressing is shown by scale alone, so the transition stays None and the image keeps its white
// tint.
TEST_F(SuperButtonFixture, NoColourTintWhilePressed) {
  u.Down(u.PointOf(button->object()));
  EXPECT_EQ(button->transition, pk::Button::Transition::None);
  EXPECT_EQ(button->object().GetComponent<pk::Image>()->tint, pk::Color::White());
}

// Progress counts as complete at 0.9, so the percent is progress / 0.9, cut down to a whole number
// and held within 0 to 100. For example 0.5 gives 55.6 and shows 55, 0.89 gives 98.9 and shows 98,
// and 0.95 stays at 100.
TEST(LoadingManager, PercentOfTheLoadProgress) {
  struct Case {
    float progress;
    int percent;
  };
  for (const Case& c : {Case{0, 0}, Case{0.1f, 11}, Case{0.45f, 50}, Case{0.5f, 55}, Case{0.89f, 98},
                        Case{0.9f, 100}, Case{0.95f, 100}, Case{1, 100}, Case{-1, 0}}) {
    EXPECT_EQ(LoadingManager::Percent(c.progress), c.percent) << c.progress;
  }
  EXPECT_EQ(LoadingManager::ProgressText("Загрузка сцены...", 50), "Загрузка сцены... (50%)");
}

TEST(LoadingManager, LoadsMainOnItsFirstFrameShowingProgressAndSurvives) {
  UiWorld u;
  int roomBuilt = 0;
  // Empty preload steps stretch the load over several frames, which leaves time to see progress
  // text before the room is built.
  std::vector<pk::ScenePreload> steps(4, [](pk::World&) {});
  u.world.RegisterScene(0, "Main", [&](pk::World&) { ++roomBuilt; }, steps);
  u.world.RegisterScene(100, "Loader", [](pk::World& w) { kit::BuildLoadingScreen(w); });
  u.world.LoadScene(100);
  u.Frame();
  LoadingManager* manager = LoadingManager::Instance.Get();
  ASSERT_NE(manager, nullptr);
  // The handle reads as empty once its object is destroyed, so survival can be checked after the
  // scene change without touching a dangling pointer.
  pk::Handle<LoadingManager> handle = manager;
  std::vector<std::string> shown;
  // The limit of ten frames makes a load that never finishes fail the checks below instead of
  // hanging the test.
  for (int i = 0; i < 10 && roomBuilt == 0; ++i) {
    u.Frame();
    shown.push_back(handle->process.Get()->text);
  }
  EXPECT_EQ(roomBuilt, 1);
  EXPECT_EQ(u.world.activeScene().name, "Main");
  ASSERT_TRUE(handle.Get());  // survived the load
  // The loading canvas may still be up on the frame that builds the room, so one more frame runs
  // before it is expected to be hidden.
  u.Frame();
  EXPECT_FALSE(handle->loadingCanvas.Get()->activeSelf());
  ASSERT_FALSE(shown.empty());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  for (const std::string& s : shown) EXPECT_EQ(s.rfind("Загрузка сцены...", 0), 0u) << s;
  EXPECT_NE(std::find_if(shown.begin(), shown.end(), [](const std::string& s) { return s.find("%)") != std::string::npos; }),
            shown.end());
}

// Both are built before any frame runs. After one frame the second's whole object is gone, not
// just its component, and Instance still points to the first.
TEST(LoadingManager, ASecondOneDestroysItselfAndTheFirstStays) {
  UiWorld u;
  u.world.RegisterScene(0, "Main", [](pk::World&) {});
  LoadingManager* first = kit::BuildLoadingScreen(u.world);
  pk::Handle<LoadingManager> firstHandle = first;
  LoadingManager* second = kit::BuildLoadingScreen(u.world);
  pk::Handle<pk::Object> secondObject = &second->object();
  u.Frame();
  EXPECT_FALSE(secondObject.Get());
  ASSERT_TRUE(firstHandle.Get());
  EXPECT_EQ(LoadingManager::Instance.Get(), first);
}

// Instance is static and outlives the world, so it must read as null once the inner scope has
// destroyed that world. Otherwise the next world would find a manager that no longer exists.
TEST(LoadingManager, InstanceClearsWhenItsWorldGoes) {
  {
    UiWorld u;
    kit::BuildLoadingScreen(u.world);
    EXPECT_NE(LoadingManager::Instance.Get(), nullptr);
  }
  EXPECT_EQ(LoadingManager::Instance.Get(), nullptr);
}

}  // namespace
}  // namespace pufkin
