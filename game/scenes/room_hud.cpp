/*
 * Builds the room's on-screen controls as a tree of objects under one "WindowGameplay" screen and
 * hands back raw pointers to the parts that other code fills in or listens to. BuildRoomHud runs
 * first: it creates the gauges, texts and buttons, and wires the doors to the WindowGameplay
 * component it adds to the screen. StackSideButtons is a later pass that finds the same objects by
 * name and moves them, so the names used in both functions must match. HudIndicators then polls
 * the music player and the room each frame to keep an icon and a caption current.
 */
#include "game/scenes/room_hud.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/room/main_controller.h"
#include "game/sound/music_player.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/room/window_gameplay.h"

namespace pufkin {

using pk::Color;
using pk::IconType;
using pk::Vec2;
namespace style = kit::style;

namespace {

struct NeedLook {
  const char* name;
  IconType icon;
  // The light colour also tints the pale track at 0.28 alpha, and the dark one colours the icon.
  Color light, dark;  // the ring's gradient
};

// Food, Shower, Smile, Sleep: in ActionType order.
constexpr NeedLook kNeeds[kNeedCount] = {
    {"Food", IconType::Apple, Color::Hex(0xFFC07A), Color::Hex(0xFF8A4C)},
    {"Shower", IconType::Drop, Color::Hex(0x8FD8FF), Color::Hex(0x4AA8F0)},
    {"Smile", IconType::Smile, Color::Hex(0xFFE27A), Color::Hex(0xF5B82E)},
    {"Sleep", IconType::Moon, Color::Hex(0xC9B2FF), Color::Hex(0x8E6CE8)},
};

// Sets the pivot to the middle, so `position` is where the object's centre goes relative to the
// anchor: {72, -74} from the top left corner {0, 1} puts the centre 72 right and 74 down.
pk::Object* Centered(pk::Object& parent, const std::string& name, Vec2 size, Vec2 position, Vec2 anchor) {
  pk::Object* o = kit::MakeNode(parent, name, size, position, anchor);
  kit::Rect(*o).pivot = {0.5f, 0.5f};
  return o;
}

pk::Image* Disc(pk::Object& parent, const std::string& name, float d, Color c) {
  pk::Object* o = Centered(parent, name, {d, d}, {0, 0}, {0.5f, 0.5f});
  auto* img = o->AddComponent<pk::Image>();
  // A square panel whose corner radius is half its side comes out as a circle.
  img->Panel(c, d * 0.5f);
  // Decoration must not catch touches meant for the controls around it.
  img->raycastTarget = false;
  return img;
}

// A ring gauge: a soft white disc, a pale track, the coloured fill from the top clockwise, and a
// white inner disc with the icon.
pk::Image* Gauge(pk::Object& parent, const std::string& name, float d, Vec2 position, Vec2 anchor, IconType icon,
                 Color light, Color dark, pk::Object** inner = nullptr) {
  // The discs shrink by fixed amounts, so the ring is as thick at any size. With d = 80 the track
  // and fill are 70 across and the inner disc 50, which leaves 10 units of ring showing and a
  // white rim of 5.
  pk::Object* root = Centered(parent, name, {d, d}, position, anchor);
  auto* back = root->AddComponent<pk::Image>();
  back->Panel(Color::White(), d * 0.5f).Shadow(16, {0, -5}, style::kShadow);
  back->raycastTarget = false;
  Disc(*root, "Track", d - 10, Color(light.r, light.g, light.b, 0.28f));
  pk::Image* fill = Disc(*root, "Fill", d - 10, Color::White());
  fill->Gradient(light, dark);
  fill->fillMethod = pk::FillMethod::Radial360;
  fill->fillOrigin = pk::FillOrigin::Top;
  fill->fillClockwise = true;
  // Starts full. Whoever holds the returned image shows a value by changing fillAmount.
  fill->fillAmount = 1;
  pk::Image* core = Disc(*root, "Inner", d - 30, Color::White());
  core->Gradient(Color::White(), Color::Hex(0xF7F2FF));
  if (icon != IconType::None) kit::MakeIcon(core->object(), "Icon", icon, {d * 0.42f, d * 0.42f}, {0, 0}, {0.5f, 0.5f}, dark);
  // Hands out the inner disc so that a caller can put its own content there instead of an icon, as
  // the level badge does with its caption and number.
  if (inner) *inner = &core->object();
  return fill;
}

// Keeps the text on one line and lets it shrink, but not below 12, so a long number or title gives
// up size rather than wrapping. Callers pass a node already sized for the text.
pk::Text* Label(pk::Object& parent, const std::string& name, const std::string& text, float size, Color color,
                bool bold = true) {
  pk::Text* t = kit::MakeText(parent, name, text, size, color);
  if (bold) t->fontStyle = pk::FontStyle::Bold;
  t->wrap = false;
  t->bestFit = true;
  t->minFontSize = 12;
  return t;
}

}  // namespace

// The returned pointers don't own anything: the objects belong to the canvas's tree, and the
// pointers are good only while those objects live.
RoomHud BuildRoomHud(pk::Object& canvas) {
  RoomHud hud;
  hud.canvas = &canvas;
  pk::Object* screen = kit::MakeScreen(canvas, "WindowGameplay");
  // Must exist before the blocks below, which add to its doors list and set its share button.
  hud.gameplay = screen->AddComponent<WindowGameplay>();

  // --- level: a badge with the progress ring, the level number, and the points under it
  {
    pk::Object* inner = nullptr;
    hud.levelCircle = Gauge(*screen, "Level", 104, {72, -74}, {0, 1}, IconType::None, Color::Hex(0xFFB3C7),
                            Color::Hex(0xF2678E), &inner);
    // Gauge returns a full ring, while level progress starts from nothing.
    hud.levelCircle->fillAmount = 0;
    pk::Object* caption = kit::MakeNode(*inner, "Caption", {70, 18}, {0, 14}, {0.5f, 0.5f});
    kit::Rect(*caption).pivot = {0.5f, 0.5f};
    Label(*caption, "Text", "уровень", 13, style::kInkSoft, false);
    pk::Object* number = kit::MakeNode(*inner, "Number", {64, 40}, {0, -8}, {0.5f, 0.5f});
    kit::Rect(*number).pivot = {0.5f, 0.5f};
    hud.levelText = Label(*number, "Text", "1", 34, Color::Hex(0xE0567E));

    // Sits just under the badge: the badge's bottom edge is at 74 + 52 = 126 below the top, the
    // pill's top edge at 146 - 18 = 128.
    pk::Object* pill = Centered(*screen, "LevelPoints", {112, 36}, {72, -146}, {0, 1});
    pill->AddComponent<pk::Image>()->Panel(Color::White(), 18).Shadow(10, {0, -3}, style::kShadow).raycastTarget = false;
    kit::MakeIcon(*pill, "Star", IconType::Star, {24, 24}, {22, 0}, {0, 0.5f}, Color::Hex(0xFFC233));
    pk::Object* box = kit::MakeNode(*pill, "Box", {70, 30}, {-8, 0}, {1, 0.5f});
    kit::Rect(*box).pivot = {1, 0.5f};
    hud.levelPointsText = Label(*box, "Text", "0", 20, style::kInk);
  }

  // --- coins: a pill with the coin and the count, top right
  {
    pk::Object* pill = kit::MakeNode(*screen, "Coins", {170, 62}, {-20, -44}, {1, 1});
    kit::Rect(*pill).pivot = {1, 0.5f};
    pill->AddComponent<pk::Image>()
        ->Panel(Color::White(), 31)
        .Gradient(Color::White(), Color::Hex(0xFFF6E0))
        .Border(Color::Hex(0xFFE3A3), 3)
        .Shadow(14, {0, -4}, style::kShadow)
        .raycastTarget = false;
    kit::MakeIcon(*pill, "CoinIcon", IconType::Coin, {50, 50}, {32, 0}, {0, 0.5f});
    pk::Object* box = kit::MakeNode(*pill, "Count", {100, 44}, {-14, 0}, {1, 0.5f});
    kit::Rect(*box).pivot = {1, 0.5f};
    hud.coinsText = Label(*box, "Text", "0", 32, Color::Hex(0xB8741A));
    hud.coinsText->align = pk::TextAlign::Right;
  }

  // --- the four needs, in a soft strip under the top bar
  {
    // Shifted 40 right of the middle to clear the level badge. On a 540-wide canvas the strip's
    // centre is at 310, so the first gauge's left edge is at 310 - 138 - 40 = 132, past the points
    // pill, which ends at 128.
    pk::Object* strip = kit::MakeNode(*screen, "Needs", {380, 96}, {40, -128}, {0.5f, 1});
    kit::Rect(*strip).pivot = {0.5f, 0.5f};
    for (int i = 0; i < kNeedCount; ++i) {
      const NeedLook& n = kNeeds[i];
      // Spreads the centres evenly about the strip's middle: -138, -46, 46 and 138, with a gap of
      // 12 between gauges 80 wide.
      float x = (static_cast<float>(i) - 1.5f) * 92;
      hud.circleFills[static_cast<size_t>(i)] =
          Gauge(*strip, n.name, 80, {x, 0}, {0.5f, 0.5f}, n.icon, n.light, n.dark);
    }
  }

  // --- right side: the doors to other screens (shown once those screens exist) and the
  // graphics switch
  {
    pk::Object* side = kit::MakeNode(*screen, "SideButtons", {80, 420}, {-14, 30}, {1, 0.5f});
    kit::Rect(*side).pivot = {1, 0.5f};
    struct Door {
      const char* name;
      IconType icon;
      const kit::ButtonStyle* look;
      void (WindowGameplay::*open)();
      std::string_view screenType;
    };
    const Door doors[] = {
        {"SettingsButton", IconType::Gear, &style::kWhite, &WindowGameplay::_OpenSettings_, WindowGameplay::kSettingsScreen},
        {"ShopButton", IconType::Shirt, &style::kLavender, &WindowGameplay::_OpenShop_, WindowGameplay::kWardrobeScreen},
        {"GamesButton", IconType::Gamepad, &style::kBlue, &WindowGameplay::_OpenGamesWindow_, WindowGameplay::kGamesScreen},
        {"ChatButton", IconType::Chat, &style::kGreen, &WindowGameplay::_OpenChat_, WindowGameplay::kChatScreen},
    };
    float y = 0;
    WindowGameplay* gameplay = hud.gameplay;
    for (const Door& d : doors) {
      SuperButton* b = kit::MakeIconButton(*side, d.name, d.icon, *d.look, 68, {-6, y}, {1, 1});
      kit::Rect(b->object()).pivot = {1, 1};
      // Copied out so the listener holds the member pointer itself. The doors table is local to
      // this block and is gone by the time a button is pressed.
      auto open = d.open;
      b->onClick.AddListener([gameplay, open] { (gameplay->*open)(); });
      // An owned copy, since the test stored below outlives this function.
      std::string type(d.screenType);
      // Pairs the button with a test for showing it. The screen is looked up each time the test is
      // called, not now, so a screen created later still counts.
      gameplay->doors.push_back({&b->object(), [gameplay, type] { return gameplay->FindScreen(type) != nullptr; }});
      y -= 80;
    }
    // The coins shop opens from a plus on the coins pill.
    SuperButton* plus = kit::MakeIconButton(*screen, "CoinsShopButton", IconType::Plus, style::kYellow, 40,
                                            {-176, -44}, {1, 1});
    // Centred at 176 from the right edge and 40 wide, it straddles the left end of the coins pill,
    // which lies at 190.
    kit::Rect(plus->object()).pivot = {0.5f, 0.5f};
    plus->onClick.AddListener([gameplay] { gameplay->_OpenCoinsShop_(); });
    gameplay->doors.push_back(
        {&plus->object(), [gameplay] { return gameplay->FindScreen(WindowGameplay::kCoinsShopScreen) != nullptr; }});

    // The position is provisional: StackSideButtons moves this button into the left column. The
    // caption also starts with a default that HudIndicators replaces as needed.
    SuperButton* gfx = kit::MakeIconButton(*screen, "GraphicsButton", IconType::Star, style::kYellow, 64,
                                           {-46, 248}, {1, 0});
    kit::Rect(gfx->object()).pivot = {0.5f, 0.5f};
    hud.graphicsButton = gfx;
    pk::Object* cap = kit::MakeNode(gfx->object(), "Caption", {100, 24}, {0, -16}, {0.5f, 0});
    kit::Rect(*cap).pivot = {0.5f, 1};
    hud.graphicsLabel = Label(*cap, "Text", kGraphicsHighText, 17, Color::White());
    hud.graphicsLabel->shadowColor = Color(0.25f, 0.12f, 0.3f, 0.7f);
  }

  // --- share: a photo of Pufkin, offered once a care action is chosen
  {
    SuperButton* share = kit::MakeIconButton(*screen, "ShareButton", IconType::Send, style::kCoral, 64, {46, 248},
                                             {0, 0});
    kit::Rect(share->object()).pivot = {0.5f, 0.5f};
    pk::Object* cap = kit::MakeNode(share->object(), "Caption", {100, 24}, {0, -16}, {0.5f, 0});
    kit::Rect(*cap).pivot = {0.5f, 1};
    Label(*cap, "Text", "Фото", 17, Color::White())->shadowColor = Color(0.25f, 0.12f, 0.3f, 0.7f);
    hud.shareButton = &share->object();
    // Hidden but already placed in the tree. The gameplay component gets the same object below, so
    // it can show it without searching.
    hud.shareButton->SetActive(false);
    hud.gameplay->shareButton = hud.shareButton;
  }

  // --- care buttons along the bottom (each shown once its action exists)
  {
    pk::Object* row = kit::MakeNode(*screen, "GameplayButtons", {520, 100}, {0, 150}, {0.5f, 0});
    kit::Rect(*row).pivot = {0.5f, 0.5f};
    hud.gameplayButtons = row;
    struct Care {
      const char* name;
      IconType icon;
      const kit::ButtonStyle* look;
    };
    const Care care[5] = {{"FoodButton", IconType::Apple, &style::kCoral},
                          {"ShowerButton", IconType::Drop, &style::kBlue},
                          {"FunButton", IconType::Smile, &style::kYellow},
                          {"SleepButton", IconType::Moon, &style::kLavender},
                          {"TouchButton", IconType::Heart, &style::kGreen}};
    for (int i = 0; i < 5; ++i) {
      // Centres run from -200 to 200 in steps of 100, which leaves 16 between buttons 84 wide.
      float x = (static_cast<float>(i) - 2) * 100;
      SuperButton* b = kit::MakeIconButton(*row, care[i].name, care[i].icon, *care[i].look, 84, {x, 0}, {0.5f, 0.5f});
      kit::Rect(b->object()).pivot = {0.5f, 0.5f};
      // The index in the table is the index in careButtons, so reordering the table changes which
      // action each button stands for.
      hud.careButtons[static_cast<size_t>(i)] = b;
    }
    // Takes exactly the same place as the care row, so the two are not meant to show together. It
    // starts empty and hidden.
    hud.gamesButtons = kit::MakeNode(*screen, "GamesButtons", {520, 100}, {0, 150}, {0.5f, 0});
    kit::Rect(*hud.gamesButtons).pivot = {0.5f, 0.5f};
    hud.gamesButtons->SetActive(false);
  }

  // --- the music player: previous, play/pause, next and the song's title
  {
    pk::Object* bar = kit::MakeNode(*screen, "MusicPlayer", {420, 70}, {0, 56}, {0.5f, 0});
    kit::Rect(*bar).pivot = {0.5f, 0.5f};
    bar->AddComponent<pk::Image>()
        ->Panel(Color(1, 1, 1, 0.92f), 35)
        .Border(style::kPanelBorder, 3)
        .Shadow(16, {0, -5}, style::kShadow)
        .raycastTarget = false;
    hud.musicControls = bar;
    kit::MakeIcon(*bar, "Note", IconType::Music, {30, 30}, {28, 0}, {0, 0.5f}, Color::Hex(0xA98BF0));
    // Runs from 60 to 232 along the bar. The previous button's left edge is at 420 - 132 - 25 =
    // 263, so a wider title has about 30 units to grow into.
    pk::Object* title = kit::MakeNode(*bar, "Title", {172, 40}, {60, 0}, {0, 0.5f});
    kit::Rect(*title).pivot = {0, 0.5f};
    hud.songTitle = Label(*title, "Text", "", 20, style::kInk);
    hud.songTitle->align = pk::TextAlign::Left;
    SuperButton* prev = kit::MakeIconButton(*bar, "PrevButton", IconType::Prev, style::kLavender, 50, {-132, 0}, {1, 0.5f});
    SuperButton* play = kit::MakeIconButton(*bar, "PlayButton", IconType::Pause, style::kLavender, 54, {-78, 0}, {1, 0.5f});
    SuperButton* next = kit::MakeIconButton(*bar, "NextButton", IconType::Next, style::kLavender, 50, {-24, 0}, {1, 0.5f});
    for (SuperButton* b : {prev, play, next}) kit::Rect(b->object()).pivot = {0.5f, 0.5f};
    // Depends on the button keeping its icon at Face/Icon. If the kit nests it differently, this
    // path has to change too.
    hud.playPauseIcon = play->object().FindChild("Face/Icon")->GetComponent<pk::Icon>();
  }

  // Its player handle stays unset here and is for the caller to fill in; until then the icon shows
  // Play.
  auto* indicators = screen->AddComponent<HudIndicators>();
  indicators->playPauseIcon = hud.playPauseIcon;
  indicators->graphicsLabel = hud.graphicsLabel;
  return hud;
}

// Reads the current state each frame instead of listening for changes, so it stays right whoever
// starts the music or switches the graphics. A target that is gone is skipped.
void HudIndicators::Update(const pk::Time&) {
  if (pk::Icon* icon = playPauseIcon.Get()) {
    MusicPlayer* p = player.Get();
    pk::AudioSource* src = p ? p->source() : nullptr;
    // Pause shows only while a source is really playing. No player, no source and a stopped source
    // all give Play.
    icon->icon = src && src->isPlaying() ? IconType::Pause : IconType::Play;
  }
  if (pk::Text* label = graphicsLabel.Get()) {
    MainController* room = MainController::Instance.Get();
    // With no room controller yet, the caption falls back to the high quality text.
    label->text = !room || room->bestGraphics() ? kGraphicsHighText : kGraphicsLowText;
  }
}

namespace {

// Keeps a control of the left column as high over the bottom as the care row, which moves up
// over the advert banner while it shows (it moves through its local position).
class RiseWithRow final : public pk::Component {
 public:
  pk::Handle<pk::Object> row;
  std::string TypeName() const override { return "RiseWithRow"; }

 protected:
  void Update(const pk::Time&) override {
    // Copies the row's offset rather than adding to it, so nothing builds up from frame to frame.
    // The anchored position set by StackSideButtons is a separate value and stays as it was.
    if (pk::Object* r = row.Get()) object().localPosition.y = r->localPosition.y;
  }
};

}  // namespace

// Sets positions outright and adds RiseWithRow only once, so it can be called again after more
// buttons appear.
void StackSideButtons(pk::Object& canvas) {
  pk::Object* screen = canvas.FindChild("WindowGameplay");
  if (!screen) return;
  using namespace side_layout;

  // Right: the doors, from under the needs gauges down to the typing bar, clear of its right end.
  if (pk::Object* side = screen->FindChild("SideButtons")) {
    std::vector<pk::Object*> buttons;
    // Only children that are buttons take a slot. Unlike in the left column, activeSelf isn't
    // checked, so a hidden door keeps its place.
    for (pk::Object* c : side->children())
      if (c->GetComponent<SuperButton>()) buttons.push_back(c);
    const float room = kReferenceHeight - kRightTop - kRightBottom;
    const float n = static_cast<float>(buttons.size());
    // The height is 960 - 184 - 290 = 486. Four doors could be (486 - 68) / 3 = 139 apart and are
    // held to 80; seven get 418 / 6, about 69.7, barely more than their size of 68. A single door,
    // or none, skips the division by n - 1.
    const float step = n > 1 ? std::min(kRightMaxStep, (room - kDoorSize) / (n - 1)) : kRightMaxStep;
    float y = 0;
    for (pk::Object* b : buttons) {
      pk::RectTransform& r = kit::Rect(*b);
      r.anchorMin = r.anchorMax = r.pivot = {1, 1};
      r.anchoredPosition = {0, y};
      y -= step;
    }
    pk::RectTransform& column = kit::Rect(*side);
    column.anchorMin = column.anchorMax = column.pivot = {1, 1};
    // Four doors at a step of 80 give 68 + 240 = 308. With no doors the sum would be 68 - 80 =
    // -12, so the outer max keeps the column at one door's height.
    column.sizeDelta = {kDoorSize, std::max(kDoorSize, kDoorSize + step * (n - 1))};
    column.anchoredPosition = {-kRightMargin, -kRightTop};
  }

  // Left: the round buttons with a caption, from just over the typing bar upwards (those a
  // feature left hidden take no place), and the photo button under them, over the care row.
  pk::Object* row = screen->FindChild("GameplayButtons");
  // Moves a named control to a point measured from the screen's bottom left corner and makes it
  // follow the care row. A missing control is left out quietly, and without a care row it simply
  // stays put.
  auto place = [screen, row](const char* name, pk::Vec2 at) -> pk::Object* {
    pk::Object* o = screen->FindChild(name);
    if (!o) return nullptr;
    if (row && !o->GetComponent<RiseWithRow>()) o->AddComponent<RiseWithRow>()->row = row;
    pk::RectTransform& r = kit::Rect(*o);
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0.5f, 0.5f};
    r.anchoredPosition = at;
    if (pk::Object* cap = o->FindChild("Caption")) {
      pk::RectTransform& c = kit::Rect(*cap);
      c.anchoredPosition = {0, -kCaptionGap};
      // Only the width changes, the height is kept. Centred on x = 52, a caption 100 wide spans 2
      // to 102 and stays on the screen.
      c.sizeDelta = {kCaptionWidth, c.sizeDelta.y};
    }
    return o;
  };
  float y = kLeftBottom;
  for (const char* name : kLeftColumn) {
    pk::Object* b = screen->FindChild(name);
    // A skipped button doesn't advance y, so the ones above close the gap. With all four shown the
    // centres are at 340, 442, 544 and 646; with the second hidden, the last two drop to 442 and
    // 544.
    if (!b || !b->activeSelf()) continue;
    place(name, {kLeftX, y});
    const std::string ring = std::string(name) + "Progress";
    // A progress ring is a sibling of its button, not a child, so it has to be moved to the same
    // centre separately.
    if (screen->FindChild(ring)) place(ring.c_str(), {kLeftX, y});
    y += kLeftStep;
  }
  // Placed even while hidden, so it is already in position when it is shown. Its centre is 90
  // below the lowest button of the column.
  place("ShareButton", {kLeftX, kShareY});
}

}  // namespace pufkin
