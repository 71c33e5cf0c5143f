// The settings screen and the three small screens beside it.
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/online/web_controller.h"
#include "game/scenes/room_parts.h"
#include "game/scenes/room_wardrobe.h"
#include "game/scenes/room_wardrobe_kit.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_info.h"
#include "game/ui/window_settings.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::IconType;
using pk::Vec2;
namespace style = kit::style;

// The dimming layer is made first, so a panel added to the returned screen afterwards lies over
// it.
pk::Object* DimmedScreen(pk::Object& canvas, const std::string& name) {
  pk::Object* screen = kit::MakeScreen(canvas, name);
  pk::Object* dim = kit::MakeFill(*screen, "Dim");
  dim->AddComponent<pk::Image>()->color = style::kDim;
  return screen;
}

pk::Object* Title(pk::Object& panel, const std::string& text) {
  pk::Object* box = kit::MakeNode(panel, "Title", {360, 56}, {0, -22}, {0.5f, 1});
  wardrobe_kit::Label(*box, "Text", text, 36, Color::Hex(0x6D5BD0));
  return box;
}

// A round switch: an image that dims when off, the icon on it, and the caption under it.
pk::Image* Switch(pk::Object& parent, const std::string& name, IconType icon, const std::string& caption, Vec2 at,
                  std::function<void()> onClick) {
  SuperButton* b = kit::MakeIconButton(parent, name, icon, style::kLavender, 110, at, {0.5f, 1});
  // The pivot is the centre, so `at` gives the middle of the round button. With a size of 110,
  // switches at -140, 0 and 140 have gaps of 30.
  kit::Rect(b->object()).pivot = {0.5f, 0.5f};
  b->onClick.AddListener(std::move(onClick));
  b->object().AddComponent<pk::CanvasGroup>();
  // A slash over the icon while the switch is off (ShowSwitch shows it).
  pk::Object* off = kit::MakeNode(b->object(), "Off", {12, 96}, {0, 0}, {0.5f, 0.5f});
  kit::Rect(*off).pivot = {0.5f, 0.5f};
  // The bar is made upright, 12 by 96, and turned by 40 degrees to become the slash.
  off->localRotation = pk::Quat::Euler(0, 0, 40);
  // Taken out of the tap test so that a tap on the slash still reaches the switch under it;
  // otherwise it could be hard to switch back on.
  off->AddComponent<pk::Image>()->Panel(Color::Hex(0xF2677A), 6).raycastTarget = false;
  // The switch is built looking "on".
  off->SetActive(false);
  pk::Object* cap = kit::MakeNode(b->object(), "Caption", {136, 30}, {0, -12}, {0.5f, 0});
  // Hung by its top edge 12 below the button's lower edge, so the caption stays clear of the
  // circle.
  kit::Rect(*cap).pivot = {0.5f, 1};
  wardrobe_kit::Label(*cap, "Text", caption, 22, style::kInk);
  // The caller gets the button's own background image, from which the slash and the caption can be
  // reached as children.
  return b->object().GetComponent<pk::Image>();
}

// Compares type names as text, so a screen can be looked for without including its class. It sees
// what exists at the moment of the call, so a screen built later is not found.
bool HasScreen(pk::World& world, std::string_view type) {
  std::vector<GUIWindow*> screens;
  world.FindObjectsOfType(screens, true);
  for (GUIWindow* s : screens)
    if (s->TypeName() == type) return true;
  return false;
}

}  // namespace

// Builds the settings first and then the three screens its buttons lead to. That order works
// because those buttons look up their target when clicked. The nickname screen is different: its
// button is decided on during this call, so that screen has to exist beforehand.
void BuildRoomSettings(RoomParts& parts) {
  pk::Object& canvas = *parts.canvas;

  // --- settings
  pk::Object* screen = DimmedScreen(canvas, "WindowSettings");
  auto* settings = screen->AddComponent<WindowSettings>();
  pk::Object* panel = kit::MakePanel(*screen, "Panel", {470, 760}, {0, 10});
  Title(*panel, "Настройки");
  SuperButton* close = kit::MakeIconButton(*panel, "BackButton", IconType::Close, style::kCoral, 56, {-14, -14}, {1, 1});
  close->onClick.AddListener([settings] { settings->_BackToGameplay_(); });
  // Three switches in a row: music, sounds and Pufkin's speech bubble (for a child who reads, or
  // plays with the sound off).
  settings->musicButton = Switch(*panel, "MusicButton", IconType::Music, "Музыка", {-140, -150},
                                 [settings] { settings->MusicChange(); });
  settings->soundButton = Switch(*panel, "SoundButton", IconType::Sound, "Звуки", {0, -150},
                                 [settings] { settings->SoundChange(); });
  settings->subtitlesButton = Switch(*panel, "SubtitlesButton", IconType::Chat, "Субтитры", {140, -150},
                                     [settings] { settings->SubtitlesChange(); });
  // One line of the button column. The click is a std::function because the rows mix different
  // lambdas, some of them made by `open`.
  struct Row {
    const char* name;
    const char* label;
    const kit::ButtonStyle* look;
    IconType icon;
    std::function<void()> click;
  };
  // The click handlers keep this pointer instead of `parts`, so they do not depend on the parts
  // still being there after the building is done.
  pk::World* w = &parts.world;
  // Makes a handler that opens a screen by its type name. The search runs at each click, not now,
  // which is what allows naming screens created further down. With no match the click does
  // nothing. Only the pointer to the name is kept, so it must be a literal.
  auto open = [w](const char* type) {
    return [w, type] {
      std::vector<GUIWindow*> screens;
      w->FindObjectsOfType(screens, true);
      for (GUIWindow* s : screens)
        if (s->TypeName() == type) s->Open();
    };
  };
  const Row rows[] = {
      {"RateButton", "Оценить игру", &style::kYellow, IconType::Star, [settings] { settings->_Rate_(); }},
      {"TikTokButton", "Мы в TikTok", &style::kCoral, IconType::Play, [settings] { settings->_OpenTikTok_(); }},
      {"MailButton", "Написать нам", &style::kBlue, IconType::Send, [settings] { settings->_SendEmail_(); }},
      {"InfoButton", "Новости и правила", &style::kGreen, IconType::Info,
       [settings, info = open("WindowInfo")] {
         info();
         settings->Close();
       }},
      {"NicknameButton", "Сменить ник", &style::kLavender, IconType::Chat, open("WindowNickname")},
      {"QuitButton", "Выйти из игры", &style::kWhite, IconType::Home, [settings] { settings->_Quit_(); }},
  };
  // Centre of the first row. Rows are 66 high and 72 apart, which leaves 6 between them; six rows
  // end with a centre at -652, still above the version line at the panel's foot.
  float y = -292;
  for (const Row& r : rows) {
    SuperButton* b = kit::MakeButton(*panel, r.name, r.label, *r.look, {380, 66}, {0, y}, {0.5f, 1}, r.icon);
    kit::Rect(b->object()).pivot = {0.5f, 0.5f};
    b->onClick.AddListener(r.click);
    // The nickname belongs to the chat's sign-in: shown only when the room has that screen.
    if (std::string_view(r.name) == "NicknameButton" && !HasScreen(*w, "WindowNickname")) {
      // The row is skipped before y moves on, so no hole is left: "QuitButton" then takes -580
      // instead of -652.
      b->object().SetActive(false);
      continue;
    }
    y -= 72;
  }
  {
    pk::Object* more = kit::MakeNode(*panel, "MoreGames", {200, 30}, {-20, 20}, {1, 0});
    // A plain node turned into a button, without the kit's usual panel, so that it looks like a
    // line of text.
    auto* b = more->AddComponent<SuperButton>();
    b->onClick.AddListener(open("WindowNewGame"));
    pk::Text* t = wardrobe_kit::Label(*more, "Text", "Наши игры", 20, Color::Hex(0x6D8BF5));
    t->align = pk::TextAlign::Right;
    // Fully transparent: it changes nothing on the screen but gives the button the whole 200 by 30
    // box as its tap area.
    more->AddComponent<pk::Image>()->color = Color(1, 1, 1, 0);
  }
  // The promo codes: a gift in the corner, shown once the promo-code screen exists.
  SuperButton* promo = kit::MakeIconButton(*panel, "PromoCodeButton", IconType::Gift, style::kLavender, 56, {14, -14}, {0, 1});
  promo->onClick.AddListener([settings] { settings->_OpenPromoCodePage_(); });
  // The window gets the object and not the button component, so it can show or hide the gift as a
  // whole.
  settings->promoCodeButton = &promo->object();
  pk::Object* version = kit::MakeNode(*panel, "Version", {200, 30}, {24, 20}, {0, 0});
  settings->versionText = wardrobe_kit::Label(*version, "Text", "ver.", 20, style::kInkSoft, false);
  settings->versionText->align = pk::TextAlign::Left;

  // --- the information screen, its text from the game server
  {
    pk::Object* s = DimmedScreen(canvas, "WindowInfo");
    auto* info = s->AddComponent<WindowInfo>();
    pk::Object* p = kit::MakePanel(*s, "Panel", {470, 640});
    Title(*p, "Новости");
    pk::Object* body = kit::MakeNode(*p, "Body", {400, 380}, {0, -96}, {0.5f, 1});
    // The first text of the screen, readable without a connection. It stays until the news
    // replaces it.
    pk::Text* t = kit::MakeText(*body, "InfoText",
                                "Здесь появляются новости Пуфкинленда. Загляни сюда, когда будет интернет!", 24,
                                style::kInk);
    t->wrap = true;
    t->valign = pk::TextVAlign::Top;
    info->infoText = t;
    // The three buttons are placed from the bottom up at 36, 116 and 196: steps of 80 for a height
    // of 66, so 14 between them.
    SuperButton* mail = kit::MakeButton(*p, "MailButton", "Оставить отзыв", style::kBlue, {320, 66}, {0, 116}, {0.5f, 0},
                                        IconType::Send);
    mail->onClick.AddListener([info] { info->_SendEmail_(); });
    SuperButton* back = kit::MakeButton(*p, "BackButton", "Назад", style::kCoral, {320, 66}, {0, 36}, {0.5f, 0},
                                        IconType::ArrowLeft);
    back->onClick.AddListener([info] { info->_BackToGameplay_(); });
    SuperButton* how = kit::MakeButton(*p, "HowToPlayButton", "Как играть?", style::kGreen, {320, 66}, {0, 196},
                                       {0.5f, 0}, IconType::Question);
    // The rules screen is opened before this one closes. It is not built yet when this listener is
    // made; the search at click time finds it.
    how->onClick.AddListener([info, rules = open("WindowInfoGame")] {
      rules();
      info->Close();
    });
    // The online layer's own request for the news (docs/online.md); the screen keeps its text
    // when the server cannot be reached.
    info->loadInfo = [](WindowInfo& self, std::function<void(const std::string&)>) {
      // The text object itself goes to the web controller, which is why the callback parameter has
      // no name and is not called. Without a controller nothing happens and the first text
      // remains.
      if (WebController* web = WebController::Instance.Get()) web->LoadInfo(self.infoText.Get());
    };
  }

  // --- the pausing information screen: how to look after Pufkin
  {
    pk::Object* s = DimmedScreen(canvas, "WindowInfoGame");
    auto* info = s->AddComponent<WindowInfoGame>();
    pk::Object* p = kit::MakePanel(*s, "Panel", {470, 560});
    Title(*p, "Как играть");
    pk::Object* body = kit::MakeNode(*p, "Body", {400, 330}, {0, -96}, {0.5f, 1});
    pk::Text* t = kit::MakeText(*body, "Text",
                                "Корми Пуфкина, купай его, играй с ним и укладывай спать. За заботу растёт уровень, "
                                "а за уровни дают монеты. На монеты можно купить одежду и научить Пуфкина трюкам!",
                                24, style::kInk);
    t->wrap = true;
    t->valign = pk::TextVAlign::Top;
    SuperButton* ok = kit::MakeButton(*p, "OkButton", "Понятно!", style::kGreen, {300, 70}, {0, 40}, {0.5f, 0},
                                      IconType::Check);
    ok->onClick.AddListener([info] { info->_BackToGameplay_(); });
  }

  // --- the companion game's advert
  {
    pk::Object* s = DimmedScreen(canvas, "WindowNewGame");
    // Reached from the small "MoreGames" line of the settings, again by type name, so renaming
    // this class means changing the string there too.
    auto* game = s->AddComponent<WindowNewGame>();
    pk::Object* p = kit::MakePanel(*s, "Panel", {460, 520});
    Title(*p, "Новая игра!");
    kit::MakeIcon(*p, "Gift", IconType::Gift, {120, 120}, {0, -100}, {0.5f, 1}, Color::Hex(0xFF8FB8));
    pk::Object* body = kit::MakeNode(*p, "Body", {390, 110}, {0, -236}, {0.5f, 1});
    pk::Text* t = kit::MakeText(*body, "Text", "У Пуфкина появился друг Брумка! Хочешь поиграть и с ним?", 24, style::kInk);
    t->wrap = true;
    // Centres at -100 and 100 with a width of 190 leave 10 between the two answers.
    SuperButton* yes = kit::MakeButton(*p, "YesButton", "Да!", style::kGreen, {190, 70}, {-100, 40}, {0.5f, 0});
    yes->onClick.AddListener([game] { game->_YES_(); });
    SuperButton* no = kit::MakeButton(*p, "NoButton", "Потом", style::kWhite, {190, 70}, {100, 40}, {0.5f, 0});
    no->onClick.AddListener([game] { game->_NO_(); });
  }
}

}  // namespace pufkin
