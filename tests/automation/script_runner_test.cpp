// Playing scripts into a real world: pointer commands reach the right objects through the same
// hit tests a finger would, frames and the wall clock move as the script says, dumps are whole
// JSON, and a broken command is reported without stopping the run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "engine/automation/fixed_loop.h"
#include "engine/automation/script.h"
#include "engine/automation/script_runner.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/platform.h"
#include "engine/core/service.h"
#include "engine/core/world.h"
#include "tests/support/test_support.h"

namespace pk::automation {
namespace {

using Events = std::vector<std::string>;

// Writes what the pointer did to its object.
class PointerRecorder final : public Component {
 public:
  // Both buttons get the same list, so the tests can check the order of events across objects as
  // well as within one.
  explicit PointerRecorder(Events* events) : events_(events) {}

 protected:
  void OnPointerDown(const PointerEvent& e) override { Add("down", e); }
  void OnPointerUp(const PointerEvent& e) override { Add("up", e); }
  void OnPointerTap(const PointerEvent& e) override { Add("tap", e); }
  // Counted, not listed: one comes for each frame of movement, and entries for them would make the
  // event lists depend on the frame count. A drag leaves last alone.
  void OnPointerDrag(const PointerEvent&) override { ++drags; }
  void Dump(nlohmann::json& out) const override { out["drags"] = drags; }

 public:
  int drags = 0;
  // Where the latest down, up or tap fell. After a drag command this is the release point, since
  // the drag frames do not write it.
  Vec2 last;

 private:
  void Add(const char* what, const PointerEvent& e) {
    last = e.position;
    events_->push_back(object().name() + " " + what);
  }
  Events* events_;
};

// Owns screen rectangles like the UI owns its controls: it answers hit tests inside them and says
// where each object is, and it records every point it was asked about.
class RectUi final : public Service {
 public:
  void Add(Object* o, Rect r) { rects.push_back({o, r}); }
  int HitPriority() const override { return 0; }
  // The first rectangle in the order of adding wins. Objects that are gone or inactive are passed
  // over, so the search goes on behind them. The point is noted before the search, which means
  // that misses are recorded too.
  bool HitTest(World&, Vec2 px, PointerHit& out) override {
    asked.push_back(px);
    for (auto& [h, r] : rects)
      if (Object* o = h.Get(); o && o->activeInHierarchy() && r.Contains(px)) {
        out.object = o;
        return true;
      }
    return false;
  }
  // Gives the middle of the rectangle: food at {0, 0, 250, 100} answers (125, 50). An inactive
  // object still gets an answer here, so refusing to tap one is left to the runner.
  bool ScreenPointOf(const World&, const Object& o, Vec2& px) const override {
    for (auto& [h, r] : rects)
      if (h.Get() == &o) {
        px = {r.x + r.w / 2, r.y + r.h / 2};
        return true;
      }
    return false;
  }
  // A fixed value for the dump test, which looks for it to see that a service can add its own keys
  // at the root of the JSON.
  void Dump(const World&, nlohmann::json& root) const override { root["store"]["coinsCount"] = 500; }

  // Handles, because a scene load may destroy the objects while this service lives on; Get() then
  // gives null and both searches skip the entry.
  std::vector<std::pair<Handle<Object>, Rect>> rects;
  std::vector<Vec2> asked;
};

class RecordingPlatform final : public Platform {
 public:
  bool PumpEvents(World&) override { return true; }
  void Present(World& w) override { presentedFrame = w.time().frameCount; }
  // Writes no file. Path and frame are joined into one string, such as "first.png@1", so a single
  // comparison checks the name and the moment of the shot.
  bool SaveScreenshot(World& w, const std::string& path) override {
    shots.push_back(path + "@" + std::to_string(w.time().frameCount));
    return true;
  }
  bool rendersFrames() const override { return true; }
  void OpenUrl(const std::string&) override {}
  int64_t presentedFrame = -1;
  std::vector<std::string> shots;
};

// A world with two buttons on a 500 by 1000 screen, and Play to run a script text through the
// fixed loop. World, runner and loop are given the same manual clock, so wall time moves by what
// the script and its frames do and tests can compare it exactly.
class ScriptRunnerTest : public ::testing::Test {
 protected:
  ScriptRunnerTest() : clock(1'700'000'000'000'000) {
    world.SetScreenSize({500, 1000});
    world.SetClock(&clock);
    ui = world.AddService(std::make_unique<RectUi>());
    Object* canvas = world.CreateObject("Canvas");
    Object* window = world.CreateObject("ОкноИгры", canvas);
    food = world.CreateObject("ButtonFood", window);
    food->AddComponent<PointerRecorder>(&events);
    shop = world.CreateObject("ButtonShop", window);
    shop->AddComponent<PointerRecorder>(&events);
    // Rectangles in engine pixels (origin bottom left): food at the bottom, shop at the top.
    ui->Add(food, {0, 0, 250, 100});
    ui->Add(shop, {0, 900, 250, 100});
  }

  // Runs the script to its end the way the app does; returns the frames it took.
  int64_t Play(const std::string& text, Platform* platform = nullptr) {
    Script s = ParseScript(text);
    EXPECT_TRUE(s.ok()) << (s.errors.empty() ? "" : s.errors[0].message);
    ScriptRunner::Options o;
    o.clock = &clock;
    o.platform = platform;
    // File names in scripts are relative to this temporary folder, which is also where ReadJson
    // looks.
    o.baseDir = dir.path();
    // Each Play makes a new runner and leaves it in the fixture, so errorCount() and finished()
    // read afterwards belong to the latest script.
    runner = std::make_unique<ScriptRunner>(world, std::move(s), o);
    FixedLoopOptions lo;
    lo.clock = &clock;
    lo.platform = platform;
    lo.script = runner.get();
    // Far above what the scripts played here need (64 frames at most); a script that fails to end
    // stops here instead of hanging the test.
    lo.maxFrames = 100000;
    return RunFixedLoop(world, lo);
  }

  nlohmann::json ReadJson(const std::string& name) {
    std::ifstream f(dir / name);
    std::stringstream s;
    s << f.rdbuf();
    return nlohmann::json::parse(s.str());  // throws (fails the test) when not whole JSON
  }

  // Declared before the world, which keeps a pointer to it: members are destroyed in reverse
  // order, so the clock outlives the world, and the runner, declared last, goes before both.
  ManualClock clock;
  World world;
  test::TempDir dir{"pufkin-automation"};
  RectUi* ui = nullptr;
  Object* food = nullptr;
  Object* shop = nullptr;
  Events events;
  std::unique_ptr<ScriptRunner> runner;
};

TEST_F(ScriptRunnerTest, TapByPathPressesOneFrameAndReleasesOverTheObject) {
  int64_t frames = Play("tap Canvas/ОкноИгры/ButtonFood\n");
  EXPECT_EQ(frames, 2);  // press, one frame, release, one frame
  EXPECT_EQ(events, (Events{"ButtonFood down", "ButtonFood up", "ButtonFood tap"}));
  EXPECT_EQ(runner->errorCount(), 0);
}

TEST_F(ScriptRunnerTest, ScreenFractionsCountFromTheTopLeft) {
  // 0.05 from the top of a 1000 px screen is 950 px above the bottom: the shop, not the food.
  Play("tap @0.1,0.05\ntap @0.1,0.95\n");
  EXPECT_EQ(events, (Events{"ButtonShop down", "ButtonShop up", "ButtonShop tap", "ButtonFood down", "ButtonFood up",
                            "ButtonFood tap"}));
  ASSERT_FALSE(ui->asked.empty());
  // 0.1 of 500 px is 50, and 0.05 down from the top of 1000 px is 1000 - 50 = 950. The first point
  // asked about comes from the first tap.
  EXPECT_FLOAT_EQ(ui->asked.front().x, 50);
  EXPECT_FLOAT_EQ(ui->asked.front().y, 950);
}

TEST_F(ScriptRunnerTest, PressWaitReleaseHoldsThePointerInBetween) {
  Play("press Canvas/ОкноИгры/ButtonFood\nframes 5\nrelease\nframes 1\n");
  EXPECT_EQ(events, (Events{"ButtonFood down", "ButtonFood up", "ButtonFood tap"}));
  // The first of the five frames delivers the press, which leaves four with the pointer held. It
  // is a lower bound, so one more drag on the release frame would not fail the test.
  EXPECT_GE(food->GetComponent<PointerRecorder>()->drags, 4);
  EXPECT_FALSE(world.input().pointerHeld());
}

TEST_F(ScriptRunnerTest, DragMovesOverItsSecondsAndReleasesAtTheEnd) {
  // Half a second is 30 frames of movement, plus the press frame and the release frame.
  int64_t frames = Play("drag Canvas/ОкноИгры/ButtonFood @0.9,0.5 0.5\n");
  EXPECT_EQ(frames, 32);
  auto* rec = food->GetComponent<PointerRecorder>();
  EXPECT_EQ(events, (Events{"ButtonFood down", "ButtonFood up"}));  // released off the button: no tap
  // 0.5 s at 60 frames a second is 30 moves, one drag each; the press and release frames add none.
  EXPECT_EQ(rec->drags, 30);
  // Set by the up event: 0.9 of 500 px across, and half of 1000 px in height.
  EXPECT_FLOAT_EQ(rec->last.x, 450);
  EXPECT_FLOAT_EQ(rec->last.y, 500);
}

TEST_F(ScriptRunnerTest, TheLongestDragStartsAtOnceAndMovesEveryFrame) {
  // The longest drag a script may ask for is 600 million frames; it must not be planned out
  // frame by frame before the first one runs.
  Script s = ParseScript("drag Canvas/ОкноИгры/ButtonFood @0.9,0.5 10000000\n");
  ASSERT_TRUE(s.ok());
  ScriptRunner::Options o;
  o.clock = &clock;
  runner = std::make_unique<ScriptRunner>(world, std::move(s), o);
  FixedLoopOptions lo;
  lo.clock = &clock;
  lo.script = runner.get();
  // Two seconds of a drag that would go on for far longer. Play is not used because its own limit
  // would let 100000 frames run.
  lo.maxFrames = 120;
  EXPECT_EQ(RunFixedLoop(world, lo), 120);
  EXPECT_FALSE(runner->finished());
  EXPECT_TRUE(world.input().pointerHeld());
  // The first of the 120 frames is the press, and the other 119 each move the pointer.
  EXPECT_EQ(food->GetComponent<PointerRecorder>()->drags, 119);
}

TEST_F(ScriptRunnerTest, WaitsRunFramesOfGameTimeAndTheClockJumps) {
  const int64_t start = clock.NowUnixMicros();
  int64_t frames = Play("wait 1\nframes 3\nclock +3600\nwait 0.01\n");
  // One second is 60 frames. 0.01 s is only 0.6 of a frame and still takes a whole one, while the
  // clock jump takes none.
  EXPECT_EQ(frames, 60 + 3 + 1);
  EXPECT_EQ(world.time().frameCount, 64);
  // The wall clock moved with every frame of game time and by the jump.
  int64_t gameMicros = 0;
  // 64 frames are not a whole number of seconds and their lengths differ by a microsecond, so the
  // expected time is summed frame by frame.
  for (int64_t i = 0; i < 64; ++i) gameMicros += FixedFrameMicros(i);
  EXPECT_EQ(clock.NowUnixMicros() - start, gameMicros + 3600 * kMicrosPerSecond);
}

TEST_F(ScriptRunnerTest, QuitEndsTheRunAtOnce) {
  int64_t frames = Play("frames 2\nquit\nframes 100\n");
  EXPECT_EQ(frames, 2);
  EXPECT_TRUE(runner->finished());
}

TEST_F(ScriptRunnerTest, MissingObjectsAndBadReleasesAreCountedAndTheScriptGoesOn) {
  LogCapture log;
  // Commands that fail take no frames, so the total of 2 below is the press and the release of the
  // last tap alone.
  int64_t frames = Play(
      "tap Canvas/ОкноИгры/ButtonNope\n"
      "release\n"
      "drag Nowhere @0.5,0.5 1\n"
      "tap Canvas/ОкноИгры/ButtonFood\n");
  EXPECT_EQ(runner->errorCount(), 3);
  EXPECT_TRUE(log.Contains("Script line 1 (tap): no object at 'Canvas/ОкноИгры/ButtonNope'"));
  EXPECT_TRUE(log.Contains("Script line 2 (release): the pointer is not pressed"));
  EXPECT_TRUE(log.Contains("Script line 3 (drag)"));
  // The last, good tap still ran.
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(events.back(), "ButtonFood tap");
}

TEST_F(ScriptRunnerTest, InactiveObjectsAreNotTapped) {
  food->SetActive(false);
  LogCapture log;
  Play("tap Canvas/ОкноИгры/ButtonFood\n");
  EXPECT_EQ(runner->errorCount(), 1);
  EXPECT_TRUE(log.Contains("is not active"));
  EXPECT_TRUE(events.empty());
}

TEST_F(ScriptRunnerTest, ObjectsOutsideTheUiAreFoundThroughTheMainCamera) {
  Object* cam = world.CreateObject("Main Camera");
  cam->SetTag("MainCamera");
  cam->AddComponent<Camera>();
  cam->localPosition = {0, 0, -10};
  Object* pufkin = world.CreateObject("Pufkin");
  // The camera stands at z = -10 and looks along +z. Pufkin at the origin is ten units ahead of
  // it; this child at z = -20 is ten units behind.
  world.CreateObject("Behind", pufkin)->localPosition = {0, 0, -20};
  world.Frame(FixedFrameMicros(0));  // the camera wakes

  Vec2 px;
  std::string error;
  // No rectangle was added for Pufkin, so the UI service gives no point for him and the answer has
  // to come from the camera.
  ASSERT_TRUE(ScriptRunner::ScreenPoint(world, Target::AtPath("Pufkin"), px, error)) << error;
  EXPECT_NEAR(px.x, 250, 0.5);  // straight ahead: the middle of the screen
  EXPECT_NEAR(px.y, 500, 0.5);
  EXPECT_FALSE(ScriptRunner::ScreenPoint(world, Target::AtPath("Pufkin/Behind"), px, error));
}

TEST_F(ScriptRunnerTest, TextAndKeysReachTheInputOnTheNextFrame) {
  Script s = ParseScript("type Привет, Пуфкин!\nkey Enter down\nframes 1\nkey Enter up\nframes 1\n");
  ASSERT_TRUE(s.ok());
  ScriptRunner r(world, std::move(s), {});
  // BeforeFrame and then Frame is the order the loop uses. One call carries out commands up to the
  // next one that takes frames, so the text and the key press arrive together in the first frame.
  ASSERT_TRUE(r.BeforeFrame());
  world.Frame(FixedFrameMicros(0));
  EXPECT_EQ(world.input().typedText(), "Привет, Пуфкин!");
  EXPECT_TRUE(world.input().KeyDown(Key::Enter));
  ASSERT_TRUE(r.BeforeFrame());
  world.Frame(FixedFrameMicros(1));
  // Typed text lasts for one frame; the next one starts with none.
  EXPECT_EQ(world.input().typedText(), "");
  EXPECT_TRUE(world.input().KeyUp(Key::Enter));
  // Nothing is left in the script, and false tells the caller to stop.
  EXPECT_FALSE(r.BeforeFrame());
}

TEST_F(ScriptRunnerTest, DumpIsOneJsonObjectWithScenesStoreObjectsTimeAndFrame) {
  world.RegisterScene(0, "Main", [](World& w) { w.CreateObject("Room"); });
  world.LoadScene(0);
  Play("frames 3\ndump out/state.json\nclock +60\nframes 1\ndump out/later.json\n");
  EXPECT_EQ(runner->errorCount(), 0);
  nlohmann::json d = ReadJson("out/state.json");
  ASSERT_TRUE(d.is_object());
  ASSERT_TRUE(d["scenes"].is_array());
  EXPECT_EQ(d["scenes"][0]["name"], "Main");
  EXPECT_EQ(d["scenes"][0]["buildIndex"], 0);
  EXPECT_EQ(d["store"]["coinsCount"], 500);
  EXPECT_EQ(d["frame"], 3);
  EXPECT_NEAR(d["time"]["realtimeSinceStartup"].get<double>(), 3.0 / 60, 1e-4);
  EXPECT_NEAR(d["time"]["unscaledTime"].get<double>(), 2.0 / 60, 1e-4);  // the scene came after frame 1
  bool sawRoom = false, sawFood = false;
  for (auto& o : d["objects"]) {
    ASSERT_TRUE(o.contains("path") && o.contains("active") && o["components"].is_object());
    sawRoom = sawRoom || o["path"] == "Room";
    if (o["path"] == "Canvas/ОкноИгры/ButtonFood") {
      sawFood = true;
      EXPECT_EQ(o["components"]["PointerRecorder"]["drags"], 0);
    }
  }
  // The scene load replaced the hand-made objects; only the new scene's are listed.
  EXPECT_TRUE(sawRoom);
  EXPECT_FALSE(sawFood);
  nlohmann::json later = ReadJson("out/later.json");
  // The clock starts on a whole second, and the four frames played add less than 0.07 s. In whole
  // seconds the two dumps therefore differ by exactly the jump of 60.
  EXPECT_EQ(later["time"]["wallClockUnix"].get<int64_t>() - d["time"]["wallClockUnix"].get<int64_t>(), 60);
}

TEST_F(ScriptRunnerTest, DumpThatCannotBeWrittenIsAnError) {
  // A plain file stands where the dump needs a folder, so the path cannot be created. The
  // temporary stream closes at the end of this line, before the script runs.
  std::ofstream(dir / "blocker") << "a file, not a folder";
  LogCapture log;
  Play("dump blocker/state.json\n");
  EXPECT_EQ(runner->errorCount(), 1);
  EXPECT_TRUE(log.Contains("Cannot write the state dump"));
}

TEST_F(ScriptRunnerTest, ScreenshotsNeedARenderingPlatformAndARenderedFrame) {
  RecordingPlatform platform;
  Play("screenshot first.png\nframes 2\nscreenshot second.png\n", &platform);
  EXPECT_EQ(runner->errorCount(), 0);
  // Nothing has been rendered when the first command comes, so a frame is run for it and the shot
  // is at 1. Two more frames make 3, and the second shot is taken of that frame without another.
  EXPECT_EQ(platform.shots, (std::vector<std::string>{dir / "first.png@1", dir / "second.png@3"}));

  LogCapture log;
  Play("screenshot third.png\n");
  EXPECT_EQ(runner->errorCount(), 1);
  EXPECT_TRUE(log.Contains("renders nothing"));
}

TEST_F(ScriptRunnerTest, ExpectChecksObjectsAndFailsLoudly) {
  shop->SetActive(false);
  LogCapture log;
  Play(
      "expect Canvas/ОкноИгры/ButtonFood active\n"
      "expect Canvas/ОкноИгры/ButtonShop inactive\n"
      "expect Canvas/Gone missing\n"
      "expect Canvas/ОкноИгры/ButtonShop active\n"
      "expect Canvas/Gone\n");
  // The first three lines hold. The fourth asks for active on a shop that is off, and the fifth,
  // which names no state, asks that the object exists.
  EXPECT_EQ(runner->errorCount(), 2);
  EXPECT_TRUE(log.Contains("expected 'Canvas/ОкноИгры/ButtonShop' to be active, but it is inactive"));
  EXPECT_TRUE(log.Contains("expected 'Canvas/Gone' to exist, but it does not exist"));
}

TEST_F(ScriptRunnerTest, LoadOpensScenesByNameOrIndex) {
  world.RegisterScene(0, "Main", [](World& w) { w.CreateObject("Room"); });
  world.RegisterScene(1, "Doll", [](World& w) { w.CreateObject("Doll"); });
  // A frame follows each load before the scene is checked, since the load takes effect with the
  // frame and not inside the command. The unknown name at the end is the one error and leaves Main
  // open.
  Play("load Doll\nframes 1\nexpect Doll\nload 0\nframes 1\nexpect Room\nload Nope\n");
  EXPECT_EQ(runner->errorCount(), 1);
  EXPECT_EQ(world.activeScene().name, "Main");
}

TEST(FixedLoop, SixtyFramesMakeExactlyOneSecond) {
  int64_t sum = 0;
  for (int64_t i = 0; i < 600; ++i) {
    int64_t us = FixedFrameMicros(i);
    // A sixtieth of a second is 16666.67 microseconds, so frames take one of the two whole values
    // around it.
    EXPECT_TRUE(us == 16666 || us == 16667) << us;
    sum += us;
    // Checked at the end of each of ten seconds: 40 frames of 16667 and 20 of 16666 make 1000000,
    // so no rounding error builds up.
    if ((i + 1) % 60 == 0) {
      EXPECT_EQ(sum, (i + 1) / 60 * kMicrosPerSecond);
    }
  }
}

TEST(FixedLoop, StopsAtTheFrameLimitOrAQuitRequest) {
  World world;
  FixedLoopOptions o;
  o.maxFrames = 7;
  EXPECT_EQ(RunFixedLoop(world, o), 7);
  EXPECT_EQ(world.time().frameCount, 7);
  world.RequestQuit();
  o.maxFrames = 100;
  // The quit was asked for before the loop started, yet one frame still runs before the loop sees
  // it.
  EXPECT_EQ(RunFixedLoop(world, o), 1);
}

}  // namespace
}  // namespace pk::automation
