// The whole room scene as the game builds it: what a fresh game shows, care actions from the
// gameplay screen, slap targets following the open screen, buttons only for what exists, the
// level-up dialog, the graphics switch and the debug hooks scripts call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/automation/script.h"
#include "engine/automation/script_calls.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/character/bear_controller.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_slaps.h"
#include "game/scenes/room_backgrounds.h"
#include "game/scenes/room_look.h"
#include "game/scenes/scenes.h"
#include "game/room/main_controller.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/room/window_gameplay.h"
#include "game/ui/windows.h"
#include "tests/room/room_fixture.h"

namespace pufkin {
namespace {

// A screen of the room that arrives with a later part of the game.
class WindowSettings final : public GUIWindow {};

// Builds the whole main scene through the same builder function the game registers, then lets each
// test drive it by calling the window and controller methods that buttons would call. SetUp loads
// the scene, runs a few frames and only then looks up the room controller and the two windows.
// Tests change state through those pointers and read the result back from objects found by path,
// from the controllers or from SaveManager. The pointers belong to that one loaded scene, so a
// test that loads a scene again has to look them up afresh.
class Room : public ::testing::Test {
 protected:
  void SetUp() override {
    w.world.RegisterScene(kMainSceneIndex, std::string(kMainSceneName), BuildMainScene);
    w.world.LoadScene(kMainSceneIndex);
    Frames(3);
    room = MainController::Instance.Get();
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests use these
    // three pointers without checking them again.
    ASSERT_NE(room, nullptr);
    gameplay = Windows::GetWindow<WindowGameplay>(w.world);
    dialog = Windows::GetWindow<WindowDialog>(w.world);
    ASSERT_NE(gameplay, nullptr);
    ASSERT_NE(dialog, nullptr);
  }
  void Frames(int n) {
    // Frame takes microseconds: 16667 is one frame at 60 per second, so Frames(3) is about 50 ms
    // and Frames(40) about 0.67 s.
    for (int i = 0; i < n; ++i) w.world.Frame(16667);
  }
  pk::Object* Find(const char* path) { return w.world.Find(path); }
  // A path that leads nowhere fails the test here as well as returning false, so
  // EXPECT_FALSE(Active(...)) cannot pass on a misspelled name. An object under a switched-off
  // parent counts as inactive.
  bool Active(const char* path) {
    pk::Object* o = Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->activeInHierarchy();
  }
  // Reads each target's own switch, not its parents'. A dead reference gives false; without the
  // animation or the slaps component the list is empty, which is why the caller checks the size
  // first.
  std::vector<bool> SlapTargets() {
    std::vector<bool> out;
    PufkinAnimation* anim = PufkinAnimation::Instance.Get();
    PufkinSlaps* slaps = anim ? anim->object().GetComponent<PufkinSlaps>() : nullptr;
    if (slaps)
      for (auto& t : slaps->triggers) out.push_back(t.Get() && t.Get()->activeSelf());
    return out;
  }

  test::StateWorld w;
  MainController* room = nullptr;
  WindowGameplay* gameplay = nullptr;
  WindowDialog* dialog = nullptr;
};

TEST_F(Room, FreshGameShowsPufkinTheGaugesCoinsLevelAndTheBrickWall) {
  EXPECT_TRUE(Active("Canvas/WindowGameplay"));
  EXPECT_FALSE(Active("Canvas/WindowDialog"));
  ASSERT_NE(room->pufkin.Get(), nullptr);
  EXPECT_TRUE(room->pufkin.Get()->activeInHierarchy());
  // Pufkin hangs directly under the bear controller's object.
  EXPECT_EQ(room->pufkin.Get()->parent(), &BearController::Instance.Get()->object());
  EXPECT_EQ(Find("Canvas/WindowGameplay/Coins/Count/Text")->GetComponent<pk::Text>()->text, "500");
  EXPECT_EQ(Find("Canvas/WindowGameplay/Level/Inner/Number/Text")->GetComponent<pk::Text>()->text, "1");
  EXPECT_EQ(Find("Canvas/WindowGameplay/LevelPoints/Box/Text")->GetComponent<pk::Text>()->text, "0");
  // Every gauge shows its need.
  ValuesController* needs = room->valuesController.Get();
  // The order has to match the need indices, because names[i] is compared with values[i]; Shower
  // at index 1 is also what the script test relies on.
  const char* names[] = {"Food", "Shower", "Smile", "Sleep"};
  for (size_t i = 0; i < kNeedCount; ++i) {
    std::string path = std::string("Canvas/WindowGameplay/Needs/") + names[i] + "/Fill";
    auto* fill = w.world.Find(path)->GetComponent<pk::Image>();
    // Needs run from 0 to 100 and a fill from 0 to 1, so a need of 30 would fill 0.3 of the ring.
    EXPECT_FLOAT_EQ(fill->fillAmount, needs->values[i] / 100) << names[i];
    EXPECT_EQ(fill->fillMethod, pk::FillMethod::Radial360);
  }
  auto* backgrounds = Find("Room3D/Backgrounds")->GetComponent<RoomBackgrounds>();
  // The index and the objects are checked separately: shown() could name the brick wall while
  // another background's Look was still switched on.
  EXPECT_EQ(backgrounds->shown(), kBrickWall);
  EXPECT_TRUE(Active("Room3D/Backgrounds/Кирпичная стена/Look"));
  EXPECT_FALSE(Active("Room3D/Backgrounds/Космом/Look"));
  // The music player's controls are up; no action runs yet.
  EXPECT_TRUE(Active("Canvas/WindowGameplay/MusicPlayer"));
  EXPECT_EQ(room->CurrentAction, ActionType::None);
}

TEST_F(Room, ButtonsShowOnlyForWhatExists) {
  // Nothing behind them yet: no door to another screen, no care action, no share. The chat and the
  // game hub are built by the room, so their doors (and the fun action's button) show.
  for (const char* path : {"SettingsButton", "ShopButton"})
    EXPECT_FALSE(Active(("Canvas/WindowGameplay/SideButtons/" + std::string(path)).c_str())) << path;
  EXPECT_TRUE(Active("Canvas/WindowGameplay/SideButtons/ChatButton"));
  for (const char* path : {"FoodButton", "ShowerButton", "SleepButton", "TouchButton"})
    EXPECT_FALSE(Active(("Canvas/WindowGameplay/GameplayButtons/" + std::string(path)).c_str())) << path;
  EXPECT_TRUE(Active("Canvas/WindowGameplay/SideButtons/GamesButton"));
  EXPECT_TRUE(Active("Canvas/WindowGameplay/GameplayButtons/FunButton"));
  EXPECT_FALSE(Active("Canvas/WindowGameplay/CoinsShopButton"));
  EXPECT_FALSE(Active("Canvas/WindowGameplay/ShareButton"));
  EXPECT_TRUE(Active("Canvas/WindowGameplay/GraphicsButton"));

  // A settings screen and a sleep action arrive: their buttons show the next time the screen opens.
  pk::Object* settings = w.world.CreateObject("WindowSettings", Find("Canvas"));
  // Goes off before the window component is added, so the screen exists in the room without being
  // open.
  settings->SetActive(false);
  settings->AddComponent<WindowSettings>();
  // This type is local to the test, so room code cannot refer to it. The sleep button therefore
  // has to react to a component being present on Actions/ActionSleep, not to one particular class.
  struct ActionSleep final : pk::Component {};
  Find("Actions/ActionSleep")->AddComponent<ActionSleep>();
  // The screen has been open since SetUp; switching it off first makes the Open below a real
  // opening, where the buttons are decided again.
  gameplay->object().SetActive(false);
  gameplay->Open();
  EXPECT_TRUE(Active("Canvas/WindowGameplay/SideButtons/SettingsButton"));
  EXPECT_TRUE(Active("Canvas/WindowGameplay/GameplayButtons/SleepButton"));
  // Food still has no component on its action object, so the new sleep action must not bring its
  // neighbour along.
  EXPECT_FALSE(Active("Canvas/WindowGameplay/GameplayButtons/FoodButton"));

  // The settings button opens the settings and closes the gameplay screen.
  gameplay->_OpenSettings_();
  EXPECT_TRUE(settings->activeSelf());
  EXPECT_FALSE(gameplay->object().activeSelf());
}

TEST_F(Room, ChooseSleepSwitchesTheRoomAndShowsShare) {
  BearController* bear = BearController::Instance.Get();
  ASSERT_NE(bear, nullptr);
  EyesController* eyes = bear->eyes.Get();
  ASSERT_NE(eyes, nullptr);
  // Emo1 serves as a marker: it differs from Simple, so the checks can tell eyes left alone from
  // eyes that were reset.
  eyes->SetEyes(EyesType::Emo1, 0);

  // The argument is an index in the order of the needs: 0 is Food and 3 is Sleep.
  gameplay->ChooseAction(3);
  EXPECT_EQ(room->CurrentAction, ActionType::Sleep);
  EXPECT_TRUE(Active("Actions/ActionSleep"));
  // Choosing an action leaves one action object on; the other four have to be off.
  for (const char* other : {"Actions/ActionFood", "Actions/ActionShower", "Actions/ActionSmile", "Actions/ActionFap"})
    EXPECT_FALSE(Active(other)) << other;
  EXPECT_TRUE(Active("Canvas/WindowGameplay/ShareButton"));
  EXPECT_TRUE(Active("Canvas/WindowGameplay/GameplayButtons"));
  EXPECT_EQ(eyes->currentType, EyesType::Emo1);  // going to sleep leaves the eyes alone

  gameplay->ChooseAction(0);
  EXPECT_EQ(room->CurrentAction, ActionType::Food);
  EXPECT_FALSE(Active("Actions/ActionSleep"));
  // Food, unlike Sleep, resets the eyes, so the Emo1 marker is gone.
  EXPECT_EQ(eyes->currentType, EyesType::Simple);
  EXPECT_TRUE(Active("Canvas/WindowGameplay/ShareButton"));  // never hidden by this screen
}

TEST_F(Room, SlapTargetsAreOnExactlyWhileTheGameplayScreenIsOpen) {
  std::vector<bool> on = SlapTargets();
  // Stops here when the slaps component is missing, since an empty list would make the later
  // comparisons hard to read.
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on, std::vector<bool>({true, true}));

  pk::Object* settings = w.world.CreateObject("WindowSettings", Find("Canvas"));
  settings->SetActive(false);
  settings->AddComponent<WindowSettings>();
  gameplay->_OpenSettings_();
  EXPECT_EQ(SlapTargets(), std::vector<bool>({false, false}));
  // A dialog leaves them as they are.
  dialog->OpenInfo("Привет", nullptr);
  // The targets are off already, so this catches a dialog that would switch them on over the
  // settings screen.
  EXPECT_EQ(SlapTargets(), std::vector<bool>({false, false}));
  dialog->_OK_();

  gameplay->Open();
  settings->SetActive(false);
  EXPECT_EQ(SlapTargets(), std::vector<bool>({true, true}));
  EXPECT_TRUE(gameplay->object().activeSelf());
  // No frame has run since Open, so a screen that grew in from a smaller scale would still show
  // that scale here.
  EXPECT_FLOAT_EQ(gameplay->object().localScale.x, 1);  // no pop-in
}

TEST_F(Room, LevelPointsFrom100To100AndAHalfPayLevelTwoInADialog) {
  // Exactly 100 points is not enough: the first level ends only when the points go above 100.
  SaveManager::SetLevelPoints(100);
  EXPECT_FALSE(dialog->object().activeSelf());
  SaveManager::SetLevelPoints(100.5f);
  ASSERT_TRUE(dialog->object().activeSelf());
  EXPECT_EQ(test::RoomWorld::DialogText(*dialog), "Ураааа, Ты достиг 2 уровня! Держи 200 монет за старания :)");
  EXPECT_EQ(w.world.timeScale(), 0);
  // 500 coins at the start plus the 200 paid for level 2. No frame runs before the labels are
  // read, so they have to follow the saved values at once.
  EXPECT_EQ(SaveManager::coinsCount(), 700);
  EXPECT_EQ(Find("Canvas/WindowGameplay/Coins/Count/Text")->GetComponent<pk::Text>()->text, "700");
  EXPECT_EQ(Find("Canvas/WindowGameplay/Level/Inner/Number/Text")->GetComponent<pk::Text>()->text, "2");
  // The 100 points of level 1 are used up, and the 0.5 left over counts towards the 130 of level
  // 2: 0.5 / 130 is about 0.0038.
  EXPECT_NEAR(Find("Canvas/WindowGameplay/Level/Fill")->GetComponent<pk::Image>()->fillAmount, 0.5f / 130, 1e-4);
  dialog->_OK_();
  EXPECT_EQ(w.world.timeScale(), 1);
}

TEST_F(Room, GraphicsSwitchChangesMaterialsAndTheGlowObjects) {
  auto* quality = Find("Room3D")->GetComponent<RoomQuality>();
  // With an empty list the loops over the materials below would pass without checking anything.
  ASSERT_FALSE(quality->materials.empty());
  pk::Object* shadow = Find("Room3D/PufkinShadow");
  pk::Object* flat = Find("Room3D/PufkinFlatShadow");
  EXPECT_TRUE(shadow->activeSelf());
  EXPECT_FALSE(flat->activeSelf());
  // One call swaps the two shadow objects and sets every listed material to Low, all before the
  // next frame.
  room->_ChangeGraphics_();
  EXPECT_FALSE(shadow->activeSelf());
  EXPECT_TRUE(flat->activeSelf());
  for (auto& m : quality->materials) EXPECT_EQ(m->quality, pk::GraphicsQuality::Low);
  // The caption is read one frame after the switch, while the shadows and materials were checked
  // straight away.
  Frames(1);
  EXPECT_EQ(Find("Canvas/WindowGameplay/GraphicsButton/Caption/Text")->GetComponent<pk::Text>()->text, "Быстро");
  room->_ChangeGraphics_();
  for (auto& m : quality->materials) EXPECT_EQ(m->quality, pk::GraphicsQuality::High);
}

TEST_F(Room, TouchedZonesReachPufkinsFace) {
  EmotionController* face = BearController::Instance.Get()->emotion.Get();
  EyesController* eyes = BearController::Instance.Get()->eyes.Get();
  ASSERT_NE(face, nullptr);
  ASSERT_NE(eyes, nullptr);
  // The belly changes the emotion and the eye changes the eyes, each within the call. No frame
  // runs between the two touches, so one wait below covers both timers.
  room->TouchToZone(TouchZoneType::Puzo);
  EXPECT_EQ(face->currentEmotion, EmotionType::Wow);
  room->TouchToZone(TouchZoneType::Eye);
  EXPECT_EQ(eyes->currentType, EyesType::Lock);
  // The timed faces go back to the needs' face.
  Frames(40);
  // Checks only that Wow is gone, because the face that follows depends on the needs.
  EXPECT_NE(face->currentEmotion, EmotionType::Wow);
  EXPECT_EQ(eyes->currentType, EyesType::Simple);
}

TEST_F(Room, ScriptCallsDriveTheRoom) {
  using pk::automation::FindCall;
  // Gives "ok" or the handler's error text. An unknown call name fails the test inside, so a check
  // that expects a refusal cannot pass merely because the handler is missing.
  auto call = [&](const char* name, std::vector<std::string> args) {
    const auto* handler = FindCall(name);
    EXPECT_NE(handler, nullptr) << name;
    std::string error;
    bool ok = handler && (*handler)(w.world, args, error);
    return ok ? std::string("ok") : error;
  };
  EXPECT_EQ(call("need", {"Shower", "30"}), "ok");
  EXPECT_NEAR(room->valuesController.Get()->values[1], 30, 0.01);
  // Needs keep running in these frames; the value may drift by less than 0.01, which shows that
  // the call changed the live value and that the next update does not overwrite it.
  Frames(2);
  EXPECT_NEAR(room->valuesController.Get()->values[1], 30, 0.01);
  // 130 is above the top of the 0 to 100 range and is refused, as is a need name that does not
  // exist.
  EXPECT_NE(call("need", {"Shower", "130"}), "ok");
  EXPECT_NE(call("need", {"Bath", "30"}), "ok");
  EXPECT_EQ(call("levelPoints", {"100.5"}), "ok");
  EXPECT_TRUE(dialog->object().activeSelf());
  EXPECT_NE(call("levelPoints", {"lots"}), "ok");
  // The level-up dialog has not been answered yet, so the question has to replace the text of a
  // dialog that is already open.
  EXPECT_EQ(call("question", {"Ну что, тебе понравилась игра?))"}), "ok");
  EXPECT_EQ(test::RoomWorld::DialogText(*dialog), "Ну что, тебе понравилась игра?))");
  EXPECT_EQ(call("background", {"Космом"}), "ok");
  // The call both saves the choice and swaps the visible background, with no frame in between.
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Background), "Космом");
  EXPECT_TRUE(Active("Room3D/Backgrounds/Космом/Look"));
  EXPECT_FALSE(Active("Room3D/Backgrounds/Кирпичная стена/Look"));
  EXPECT_EQ(call("action", {"Sleep"}), "ok");
  EXPECT_EQ(room->CurrentAction, ActionType::Sleep);

  // The script side: `call` parses with its words; a missing name is a parse error.
  std::string error;
  auto cmd = pk::automation::ParseLine("call need Shower 30", 1, error);
  ASSERT_TRUE(cmd.has_value()) << error;
  EXPECT_EQ(cmd->type, pk::automation::CommandType::Call);
  // The first word after `call` becomes the text and the remaining words become the arguments,
  // still as strings; turning "30" into a number is left to the handler.
  EXPECT_EQ(cmd->text, "need");
  EXPECT_EQ(cmd->args, std::vector<std::string>({"Shower", "30"}));
  EXPECT_FALSE(pk::automation::ParseLine("call", 1, error).has_value());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pufkin
