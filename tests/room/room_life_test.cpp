// The room as a player sees it on different screens: every control and caption of the gameplay
// screen on the screen and clear of the others, the toys on the floor clear of the controls and
// of Pufkin's touch zones, and the window's sky following the local hour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/automation/script_calls.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui_layout.h"
#include "game/character/touch_zone.h"
#include "game/conversation/chat_controller.h"
#include "game/room/main_controller.h"
#include "game/room/room_window.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/scenes.h"
#include "game/state/save_manager.h"
#include "game/ui/window_settings.h"
#include "game/ui/windows.h"
#include "tests/state/state_fixture.h"

namespace pufkin {
namespace {

struct Item {
  std::string name;
  pk::Rect rect;  // screen pixels
};

pk::Rect Union(const pk::Rect& a, const pk::Rect& b) {
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Overlap(const pk::Rect& a, const pk::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string Show(const pk::Rect& r) {
  return "(" + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.w)) + "x" +
         std::to_string(int(r.h)) + ")";
}

// Runs a debug hook as a script's `call` does; "ok" or its error.
std::string Call(pk::World& world, const char* name, std::vector<std::string> args) {
  const auto* handler = pk::automation::FindCall(name);
  std::string error = "no hook";
  return handler && (*handler)(world, args, error) ? "ok" : error;
}

// Sets the time zone for one test and puts the old one back.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  void Set(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

class RoomOnScreen {
 public:
  explicit RoomOnScreen(pk::Vec2 screen, bool speech = false) {
    w.world.SetScreenSize(screen);
    if (speech) w.world.settings().Set("speech.scripted", nlohmann::json::array({"привет"}));
    w.world.RegisterScene(kMainSceneIndex, std::string(kMainSceneName), BuildMainScene);
    w.world.LoadScene(kMainSceneIndex);
    Frames(3);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) w.world.Frame(16667);
  }
  pk::Rect RectOf(const pk::Object& o) {
    pk::UiNode node;
    EXPECT_TRUE(pk::ui::NodeOf(w.world, o, node)) << o.name();
    return node.ScreenRect();
  }

  // What the gameplay screen shows, one item per thing a player reads or taps: a round button
  // together with its caption and its recording ring, the care buttons and the doors one by one.
  std::vector<Item> Controls() {
    std::vector<Item> items;
    pk::Object* screen = w.world.Find("Canvas/WindowGameplay");
    EXPECT_NE(screen, nullptr);
    if (!screen) return items;
    auto add = [&](pk::Object& o) {
      pk::Rect r = RectOf(o);
      if (pk::Object* cap = o.FindChild("Caption"); cap && cap->activeInHierarchy()) r = Union(r, RectOf(*cap));
      if (pk::Object* ring = screen->FindChild(o.name() + "Progress"); ring && ring->activeInHierarchy())
        r = Union(r, RectOf(*ring));
      items.push_back({o.name(), r});
    };
    for (pk::Object* c : screen->children()) {
      if (!c->activeSelf() || c->name().ends_with("Progress")) continue;
      if (c->name() == "SideButtons" || c->name() == "GameplayButtons" || c->name() == "Needs") {
        for (pk::Object* k : c->children())
          if (k->activeSelf()) add(*k);
      } else {
        add(*c);
      }
    }
    return items;
  }

  test::StateWorld w;
};

// The plus of the coins shop sits on the coins pill's edge by design.
bool MeantToTouch(const std::string& a, const std::string& b) {
  return (a == "Coins" && b == "CoinsShopButton") || (a == "CoinsShopButton" && b == "Coins");
}

void ExpectClearAndInside(const std::vector<Item>& items, pk::Vec2 screen, const std::string& where) {
  for (size_t i = 0; i < items.size(); ++i) {
    const pk::Rect& r = items[i].rect;
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= screen.x && r.y + r.h <= screen.y)
        << where << ": " << items[i].name << " " << Show(r) << " leaves the screen";
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (MeantToTouch(items[i].name, items[j].name)) continue;
      EXPECT_FALSE(Overlap(r, items[j].rect))
          << where << ": " << items[i].name << " " << Show(r) << " overlaps " << items[j].name << " "
          << Show(items[j].rect);
    }
  }
}

TEST(RoomLayout, NoControlOrCaptionOverlapsAnotherOrLeavesTheScreen) {
  struct Case {
    pk::Vec2 screen;
    bool speech;  // with a recogniser the left column has its fourth button
  };
  for (const Case& c : {Case{{540, 960}, false}, Case{{540, 960}, true}, Case{{540, 1170}, true},
                        Case{{810, 960}, false}, Case{{1080, 1920}, true}}) {
    const std::string where = std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)) +
                              (c.speech ? " with speech" : "");
    RoomOnScreen room(c.screen, c.speech);
    std::vector<Item> items = room.Controls();
    // Everything a fresh room shows is there: the doors, both columns, the care row.
    std::vector<std::string> names;
    for (const Item& i : items) names.push_back(i.name);
    for (const char* must : {"SettingsButton", "ShopButton", "GraphicsButton", "QuestionsButton", "RecordButton",
                             "TalkBar", "TouchButton", "MusicPlayer", "Coins"})
      EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << where << ": " << must;
    EXPECT_EQ(std::find(names.begin(), names.end(), "SpeechButton") != names.end(), c.speech) << where;
    ExpectClearAndInside(items, c.screen, where);

    // The advert banner lifts the bottom of the screen; both columns keep clear of what rises.
    ASSERT_EQ(Call(room.w.world, "ads", {"banner", "on"}), "ok");
    room.Frames(150);  // the house banner takes a moment to load
    pk::Object* row = room.w.world.Find("Canvas/WindowGameplay/GameplayButtons");
    ASSERT_NE(row, nullptr);
    EXPECT_GT(row->localPosition.y, 40) << where << ": the banner did not lift the care row";
    ExpectClearAndInside(room.Controls(), c.screen, where + " with the banner");
    EXPECT_EQ(Call(room.w.world, "ads", {"banner", "off"}), "ok");
    room.Frames(2);

    // During a care action the photo button shows over the care row and the typing bar steps aside.
    Windows::GetWindow<WindowGameplay>(room.w.world)->ChooseAction(static_cast<int>(ActionType::Food));
    room.Frames(2);
    items = room.Controls();
    names.clear();
    for (const Item& i : items) names.push_back(i.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "ShareButton"), names.end()) << where;
    ExpectClearAndInside(items, c.screen, where + " feeding");
  }
}

// The screen rectangle of a 3D object and everything under it that draws.
pk::Rect ProjectedRect(const pk::Camera& camera, pk::Object& root) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  std::vector<pk::Object*> stack{&root};
  while (!stack.empty()) {
    pk::Object* o = stack.back();
    stack.pop_back();
    for (pk::Object* c : o->children()) stack.push_back(c);
    auto* r = o->GetComponent<pk::MeshRenderer>();
    if (!r || !r->mesh) continue;
    pk::Vec3 mn, mx;
    r->mesh->Bounds(mn, mx);
    const pk::Mat4 m = o->WorldMatrix();
    for (int k = 0; k < 8; ++k) {
      const pk::Vec3 corner{k & 1 ? mx.x : mn.x, k & 2 ? mx.y : mn.y, k & 4 ? mx.z : mn.z};
      const pk::Vec3 s = camera.WorldToScreenPoint(m.TransformPoint(corner));
      x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

pk::Rect ProjectedBounds(const pk::Camera& camera, const pk::Bounds& b) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int k = 0; k < 8; ++k) {
    const pk::Vec3 corner{k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z};
    const pk::Vec3 s = camera.WorldToScreenPoint(corner);
    x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

TEST(RoomToys, LieOnTheFreeFloorClearOfEveryControlAndOfPufkinsTouchZones) {
  for (pk::Vec2 screen : {pk::Vec2{540, 960}, pk::Vec2{540, 1170}, pk::Vec2{810, 960}}) {
    const std::string where = std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y));
    RoomOnScreen room(screen, true);
    pk::Object* camObj = room.w.world.Find("Main Camera");
    ASSERT_NE(camObj, nullptr);
    const pk::Camera& camera = *camObj->GetComponent<pk::Camera>();
    pk::Object* toys = room.w.world.Find("Room3D/Toys");
    ASSERT_NE(toys, nullptr);
    ASSERT_GE(toys->children().size(), 4u);
    std::vector<Item> controls = room.Controls();
    // The touch action puts Pufkin where his zones answer taps.
    Windows::GetWindow<WindowGameplay>(room.w.world)->ChooseAction(static_cast<int>(ActionType::Fap));
    room.Frames(2);
    std::vector<TouchZone*> zones;
    room.w.world.FindObjectsOfType(zones, true);
    ASSERT_FALSE(zones.empty());
    for (pk::Object* toy : toys->children()) {
      const pk::Rect r = ProjectedRect(camera, *toy);
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= screen.x && r.y + r.h <= screen.y)
          << where << ": " << toy->name() << " " << Show(r) << " is off the screen";
      // Small: a toy, not furniture.
      EXPECT_LT(r.h, screen.y * 0.1f) << where << ": " << toy->name();
      for (const Item& c : controls)
        EXPECT_FALSE(Overlap(r, c.rect)) << where << ": " << toy->name() << " " << Show(r) << " lies under "
                                         << c.name << " " << Show(c.rect);
      for (TouchZone* z : zones) {
        auto* col = z->object().GetComponent<pk::Collider>();
        if (!col) continue;
        const pk::Rect zr = ProjectedBounds(camera, col->bounds());
        EXPECT_FALSE(Overlap(r, zr)) << where << ": " << toy->name() << " " << Show(r) << " covers the touch zone "
                                     << z->object().name() << " " << Show(zr);
      }
    }
    Windows::GetWindow<WindowGameplay>(room.w.world)->ChooseAction(static_cast<int>(ActionType::None));
    ASSERT_EQ(Call(room.w.world, "ads", {"banner", "on"}), "ok");
    room.Frames(150);
    EXPECT_GT(room.w.world.Find("Canvas/WindowGameplay/GameplayButtons")->localPosition.y, 40) << where;
    // The banner lifts the care row and the typing bar, and the room's picture with them.
    const std::vector<Item> bannerControls = room.Controls();
    for (pk::Object* toy : toys->children())
      for (const Item& c : bannerControls)
        EXPECT_FALSE(Overlap(ProjectedRect(camera, *toy), c.rect))
            << where << " with the banner: " << toy->name() << " " << Show(ProjectedRect(camera, *toy))
            << " lies under " << c.name << " " << Show(c.rect);
  }
}

TEST(RoomWindowSky, HoursMapToTheTimesOfDay) {
  const struct {
    float hour;
    TimeOfDay expected;
  } cases[] = {{0, TimeOfDay::Night},     {4.99f, TimeOfDay::Night},  {5, TimeOfDay::Morning},
               {9.5f, TimeOfDay::Morning}, {10, TimeOfDay::Day},       {16.99f, TimeOfDay::Day},
               {17, TimeOfDay::Evening},  {20.99f, TimeOfDay::Evening}, {21, TimeOfDay::Night},
               {23.99f, TimeOfDay::Night}, {24, TimeOfDay::Night},     {-1, TimeOfDay::Night}};
  for (const auto& c : cases) EXPECT_EQ(RoomWindow::OfHour(c.hour), c.expected) << c.hour;
}

TEST(RoomWindowSky, TheLocalHourFollowsThePlayersTimeZone) {
  TimeZone tz("UTC0");
  EXPECT_FLOAT_EQ(RoomWindow::LocalHour(13 * 3600 + 30 * 60), 13.5f);
  tz.Set("MSK-3");  // three hours east of Greenwich
  EXPECT_FLOAT_EQ(RoomWindow::LocalHour(22 * 3600), 1.0f);
}

TEST(RoomWindowSky, NightShowsTheMoonStarsAndTheLampsGlowDayTheSunAndClouds) {
  TimeZone tz("UTC0");
  RoomOnScreen room({540, 960});
  RoomWindow* window = RoomWindow::Instance.Get();
  ASSERT_NE(window, nullptr);
  auto active = [&](const char* path) {
    pk::Object* o = room.w.world.Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->activeInHierarchy();
  };
  struct Look {
    const char* hour;
    TimeOfDay t;
    bool night;
  };
  for (const Look& l : {Look{"22", TimeOfDay::Night, true}, Look{"13", TimeOfDay::Day, false},
                        Look{"3.5", TimeOfDay::Night, true}, Look{"7", TimeOfDay::Morning, false},
                        Look{"19", TimeOfDay::Evening, false}}) {
    SCOPED_TRACE(l.hour);
    ASSERT_EQ(Call(room.w.world, "hour", {l.hour}), "ok");
    room.Frames(1);
    EXPECT_EQ(window->timeOfDay(), l.t);
    EXPECT_EQ(active("Room3D/Window/Moon"), l.night);
    EXPECT_EQ(active("Room3D/Window/Stars"), l.night);
    EXPECT_EQ(active("Room3D/FloorLamp/LampNightGlow"), l.night);
    EXPECT_EQ(active("Room3D/Window/Sun"), !l.night);
    EXPECT_EQ(active("Room3D/Window/Clouds"), !l.night);
    nlohmann::json dump;
    window->Dump(dump);
    EXPECT_EQ(dump["timeOfDay"], std::string(ToString(l.t)));
  }
  EXPECT_NE(Call(room.w.world, "hour", {"25"}), "ok");
  EXPECT_NE(Call(room.w.world, "hour", {"noon"}), "ok");

  // Back on the clock: the fixture's clock is set to 23:00 UTC, then moved on to the morning.
  room.w.clock.Set((int64_t{20000} * 86400 + 23 * 3600) * pk::kMicrosPerSecond);
  ASSERT_EQ(Call(room.w.world, "hour", {"clock"}), "ok");
  EXPECT_EQ(window->timeOfDay(), TimeOfDay::Night);
  room.w.Advance(8 * 3600);  // 07:00
  room.Frames(70);           // the window looks at the clock once a second
  EXPECT_EQ(window->timeOfDay(), TimeOfDay::Morning);
  EXPECT_NEAR(window->hour(), 7.0f, 0.05f);
}

// The speech bubble's switch on the settings screen: saved, on by default, obeyed at once.
TEST(RoomSubtitles, TheSettingsSwitchHidesTheBubbleAtOnceAndKeepsItAway) {
  RoomOnScreen room({540, 960});
  auto* chat = room.w.world.FindObjectOfType<ChatController>(true);
  auto* settings = Windows::GetWindow<WindowSettings>(room.w.world);
  ASSERT_NE(chat, nullptr);
  ASSERT_NE(settings, nullptr);
  pk::Object* bubble = chat->answerBubble.Get();
  ASSERT_NE(bubble, nullptr);
  EXPECT_TRUE(SaveManager::subtitlesOn());
  EXPECT_FALSE(room.w.store->HasKey("subtitlesOn"));
  // With no content server every answer is one of Pufkin's own error lines, with its text.
  chat->PlayAnswer("привет");
  room.Frames(3);
  if (!bubble->activeSelf()) GTEST_SKIP() << "built without Pufkin's voice lines";

  Windows::GetWindow<WindowGameplay>(room.w.world)->_OpenSettings_();
  settings->SubtitlesChange();
  EXPECT_EQ(room.w.store->GetInt("subtitlesOn"), 0);
  nlohmann::json dump;
  settings->Dump(dump);
  EXPECT_EQ(dump["subtitlesOn"], false);
  EXPECT_FLOAT_EQ(dump["subtitlesButtonAlpha"].get<float>(), 0.5f);
  room.Frames(1);
  EXPECT_FALSE(bubble->activeSelf()) << "the bubble stayed after the switch went off";
  chat->PlayAnswer("как дела");
  room.Frames(3);
  EXPECT_FALSE(bubble->activeSelf());

  settings->SubtitlesChange();
  EXPECT_EQ(room.w.store->GetInt("subtitlesOn"), 1);
  chat->PlayAnswer("привет");
  room.Frames(3);
  EXPECT_TRUE(bubble->activeSelf());
}

}  // namespace
}  // namespace pufkin
