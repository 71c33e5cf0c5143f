// The tricks screen and the coins shop of the room.
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/content/content_dir.h"
#include "game/content/tricks_file.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/scenes/room_wardrobe.h"
#include "game/scenes/room_wardrobe_kit.h"
#include "game/shop/window_coin_shop.h"
#include "game/shop/window_tricks.h"
#include "game/sound/sound_assets.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::IconType;
using pk::Vec2;
namespace style = kit::style;

// Handed to both screens as their "room coins changed" callback. The controller is looked up at
// each call, and without one the call does nothing.
void RoomCoins() {
  if (MainController* mc = MainController::Instance.Get()) mc->UpdateCoinsCount();
}

// One trick's card: its name, a "show" button, and over it the lock with the price that buys it.
void TrickCard(pk::Object& root) {
  pk::Object* parent = root.parent();
  // The card counts its siblings to find its own place, so it must already be attached to the list
  // when this runs: the first card sees one child and gets index 0.
  const int index = parent ? static_cast<int>(parent->children().size()) - 1 : 0;
  const Vec2 size{240, 176};
  const float x = (index % 2 == 0 ? -1.0f : 1.0f) * 126;
  // Two cards to a row, by whole division: index 3 is in row 1, so it sits on the right at y =
  // -188. The steps of 252 across and 188 down leave gaps of 12 around cards of 240 by 176.
  const float y = -static_cast<float>(index / 2) * 188;
  kit::Rect(root).Place({0.5f, 1}, {x, y}, size);
  // Top-middle pivot, so y = 0 puts the card's upper edge at the top of the list.
  kit::Rect(root).pivot = {0.5f, 1};
  root.AddComponent<pk::Image>()
      ->Panel(Color::White(), 26)
      .Gradient(Color::White(), Color::Hex(0xF4EEFF))
      .Border(Color::Hex(0xE6DCFF), 3)
      .Shadow(14, {0, -5}, style::kShadow);
  // The button listeners below hold this as a bare pointer. That works because both buttons sit
  // inside the object that carries the component.
  auto* b = root.AddComponent<TrickButton>();
  kit::MakeIcon(root, "Icon", IconType::Star, {44, 44}, {0, -14}, {0.5f, 1}, Color::Hex(0xFFC83D));
  pk::Object* name = kit::MakeNode(root, "Name", {220, 40}, {0, -62}, {0.5f, 1});
  // Created empty, like the second name and the price further down; the card component holds all
  // three texts to be filled from its trick.
  b->trickName = wardrobe_kit::Label(*name, "TrickName", "", 26, style::kInk);
  SuperButton* show = kit::MakeButton(root, "DoTrick", "Показать", style::kGreen, {196, 60}, {0, 14}, {0.5f, 0}, IconType::Play);
  show->onClick.AddListener([b] { b->_DoTrick_(); });
  b->btnDoTrick = show;

  // Fills the whole card and is added after the name and the "show" button, so it lies over them.
  // That is why the name is made a second time on the cover.
  pk::Object* lock = kit::MakeFill(root, "Locked");
  lock->AddComponent<pk::Image>()->Panel(Color::Hex(0xEDE6FF), 26).Border(Color::Hex(0xD7C6FF), 3);
  kit::MakeIcon(*lock, "Lock", IconType::Lock, {40, 40}, {0, -14}, {0.5f, 1}, Color::Hex(0x8467CC));
  pk::Object* name2 = kit::MakeNode(*lock, "Name", {220, 40}, {0, -58}, {0.5f, 1});
  b->trickName2 = wardrobe_kit::Label(*name2, "TrickName2", "", 26, Color::Hex(0x6D5BD0));
  // No caption of its own: the coin and the price text are placed on the button instead, one at
  // each side.
  SuperButton* buy = kit::MakeButton(*lock, "BuyButton", "", style::kYellow, {196, 60}, {0, 14}, {0.5f, 0});
  buy->onClick.AddListener([b] { b->BuyTrick(); });
  kit::MakeIcon(buy->object(), "Coin", IconType::Coin, {40, 40}, {36, 0}, {0, 0.5f});
  pk::Object* price = kit::MakeNode(buy->object(), "Price", {110, 44}, {-24, 0}, {1, 0.5f});
  b->priceText = wardrobe_kit::Label(*price, "PriceText", "", 30, Color::White());
  // The component gets the whole cover, not the buy button, so hiding it uncovers the card
  // beneath.
  b->lockedButton = lock;
}

}  // namespace

// The list is read before anything is created, so an empty one leaves no half-built screen. After
// that the window gets its callbacks and its card template, then the tricks, and last the room
// gets a button that leads here.
void BuildRoomTricks(RoomParts& parts) {
  pk::World& world = parts.world;
  auto r = content::ReadTricks(content::PathOf(world.settings(), content::kTricksFile),
                               content::ShownName(content::kTricksFile));
  // Reading goes on past a bad entry: its error is logged and the good tricks are still shown.
  content::LogErrors(r.errors, "that trick is left out");
  if (r.value.empty()) return;  // no tricks: no screen, so the room shows no door to it

  pk::Object* screen = kit::MakeScreen(*parts.canvas, "WindowTricks");
  screen->AddComponent<pk::Image>()->Gradient(Color::Hex(0xFFF1F6), Color::Hex(0xEDE4FF));
  auto* window = screen->AddComponent<WindowTricks>();
  window->roomCoinsChanged = RoomCoins;
  wardrobe_kit::TopBar(*screen, "Трюки", [window] { window->_BackToGameplay_(); }, &window->coinsCountText);
  pk::Object* hint = kit::MakeNode(*screen, "Hint", {480, 36}, {0, -98}, {0.5f, 1});
  wardrobe_kit::Label(*hint, "Text", "Научи Пуфкина новым трюкам!", 24, Color::Hex(0x8467CC), false);
  pk::Object* list = kit::MakeNode(*screen, "List", {500, 760}, {0, -144}, {0.5f, 1});
  window->buttonParent = list;
  // The function itself is the template. It is run for a card placed under buttonParent, which is
  // what its index counting depends on.
  window->buttonPrefab = TrickCard;
  for (const content::TrickDef& d : r.value) {
    Trick t;
    t.trickName = d.trickName;
    t.animName = d.animName;
    t.price = d.price;
    // A trick without a tune is normal and passes without a word. A tune that is named but cannot
    // be loaded gets a warning, and the trick stays in the list in both cases.
    if (!d.music.empty()) {
      t.music = LoadSound(world, "music/" + d.music);
      if (!t.music) pk::Log::Warning("The tune ", d.music, " of the trick ", d.trickName, " is missing; it plays silently");
    }
    window->tricks.push_back(std::move(t));
  }

  // The door from the room: under the other side buttons.
  if (pk::Object* side = parts.world.Find("Canvas/WindowGameplay/SideButtons")) {
    SuperButton* b = kit::MakeIconButton(*side, "TricksButton", IconType::Music, style::kYellow, 68, {-6, -320}, {1, 1});
    // Top-right pivot to match the anchor, so the offsets are measured to the button's own
    // top-right corner.
    kit::Rect(b->object()).pivot = {1, 1};
    WindowGameplay* gameplay = parts.gameplay;
    // A handle rather than a pointer: the listener and the door check are kept by the room's
    // objects, and the handle lets them find out that the tricks window is gone.
    pk::Handle<WindowTricks> tricks = window;
    b->onClick.AddListener([gameplay, tricks] {
      // With the window gone, neither call is made, so the room's own window is not closed with
      // nothing to replace it.
      if (WindowTricks* t = tricks.Get()) {
        t->Open();
        gameplay->Close();
      }
    });
    // Registers the button together with a test that holds while the tricks window exists, so the
    // room can tell whether the door leads anywhere.
    gameplay->doors.push_back({&b->object(), [tricks] { return static_cast<bool>(tricks); }});
  }
}

namespace {

// What one card of the coins shop shows. The struct owns none of its strings or its style, so the
// pointers must refer to things that outlive the building, as literals and the kit's styles do.
struct Offer {
  const char* name;
  IconType icon;
  Color iconTop, iconBottom;
  const char* title;
  int reward;
  const char* openText;  // while the offer is open
  const char* usedText;  // once used (or, for the video, while none is ready)
  const char* button;
  const kit::ButtonStyle* look;
};

// One offer's card: a round icon, the title and its caption on the left, the reward and the
// button on the right. Returns the button; the two captions come back through `open`/`used`.
SuperButton* OfferCard(pk::Object& list, const Offer& o, float y, pk::Object** open, pk::Object** used,
                       pk::Object** icon) {
  pk::Object* card = kit::MakeNode(list, o.name, {500, 190}, {0, y}, {0.5f, 1});
  card->AddComponent<pk::Image>()
      ->Panel(Color::White(), 30)
      .Gradient(Color::White(), Color::Hex(0xFFF7E8))
      .Border(Color::Hex(0xFFE3A3), 3)
      .Shadow(16, {0, -6}, style::kShadow)
      .raycastTarget = false;
  pk::Object* disc = kit::MakeNode(*card, "Icon", {104, 104}, {24, 0}, {0, 0.5f});
  // A corner radius of 52 is half of the 104 side, which turns the panel into a circle.
  disc->AddComponent<pk::Image>()->Panel(Color::White(), 52).Gradient(o.iconTop, o.iconBottom).raycastTarget = false;
  kit::MakeIcon(*disc, "Glyph", o.icon, {60, 60}, {0, 0}, {0.5f, 0.5f});
  *icon = disc;
  pk::Object* title = kit::MakeNode(*card, "Title", {200, 40}, {140, -30}, {0, 1});
  wardrobe_kit::Label(*title, "Text", o.title, 28, style::kInk)->align = pk::TextAlign::Left;
  // Makes both captions in the same box, one on top of the other, so they are meant to be seen one
  // at a time. The two objects are handed back so that the shop can switch between them.
  auto caption = [&](const char* name, const char* text, Color c) {
    pk::Object* box = kit::MakeNode(*card, name, {200, 70}, {140, -76}, {0, 1});
    // Made without Label because a caption may take several lines: it wraps at a fixed size
    // instead of shrinking on one line.
    pk::Text* t = kit::MakeText(*box, "Text", text, 19, c, pk::TextAlign::Left);
    t->wrap = true;
    t->valign = pk::TextVAlign::Top;
    return box;
  };
  *open = caption("OpenText", o.openText, style::kInkSoft);
  *used = caption("UsedText", o.usedText, Color::Hex(0x3DBE79));
  pk::Object* reward = kit::MakeNode(*card, "Reward", {130, 46}, {-20, -24}, {1, 1});
  kit::MakeIcon(*reward, "Coin", IconType::Coin, {40, 40}, {0, 0}, {0, 0.5f});
  pk::Object* num = kit::MakeNode(*reward, "Num", {86, 46}, {0, 0}, {1, 0.5f});
  wardrobe_kit::Label(*num, "Text", "+" + std::to_string(o.reward), 32, Color::Hex(0xD08A1E))->align = pk::TextAlign::Left;
  SuperButton* b = kit::MakeButton(*card, "Button", o.button, *o.look, {150, 64}, {-20, 24}, {1, 0});
  b->object().AddComponent<pk::CanvasGroup>();
  return b;
}

}  // namespace

// Two components share the screen: WindowCoinShop handles going back and the coin count, CoinsShop
// handles the offers. The cards are built from a table and then wired by position to the shop's
// fields.
void BuildRoomCoinShop(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* screen = kit::MakeScreen(*parts.canvas, "WindowCoinShop");
  screen->AddComponent<pk::Image>()->Gradient(Color::Hex(0xFFF6DD), Color::Hex(0xFFE3EC));
  auto* window = screen->AddComponent<WindowCoinShop>();
  auto* shop = screen->AddComponent<CoinsShop>();
  shop->roomCoinsChanged = RoomCoins;
  shop->moneySound = LoadSound(world, "sounds/coin");
  wardrobe_kit::TopBar(*screen, "Монетки", [window] { window->_BackToGameplay_(); }, &window->coinsCount);
  pk::Object* hero = kit::MakeNode(*screen, "Hero", {480, 140}, {0, -100}, {0.5f, 1});
  kit::MakeIcon(*hero, "Coins", IconType::Coin, {96, 96}, {0, -4}, {0.5f, 1});
  pk::Object* hint = kit::MakeNode(*hero, "Hint", {480, 36}, {0, 0}, {0.5f, 0});
  wardrobe_kit::Label(*hint, "Text", "Где взять ещё монеток?", 26, Color::Hex(0xB8741A));

  pk::Object* list = kit::MakeNode(*screen, "Offers", {500, 620}, {0, -244}, {0.5f, 1});
  // The order matters, since the loop below wires the cards by index: video first, then rating,
  // then TikTok. The rewards come from the shop's own constants, so the cards have no second copy
  // of the amounts to keep in step.
  const Offer offers[] = {
      {"VideoOffer", IconType::Play, Color::Hex(0xFFA59A), Color::Hex(0xF2677A), "Видео", CoinsShop::kVideoCoins,
       "Посмотри короткое видео", "Видео загружается, загляни чуть позже", "Смотреть", &style::kGreen},
      {"RateOffer", IconType::Star, Color::Hex(0xFFE28A), Color::Hex(0xFFB938), "Оценка", CoinsShop::kRateCoins,
       "Поставь оценку игре в магазине", "Спасибо за оценку!", "Оценить", &style::kYellow},
      {"TikTokOffer", IconType::Heart, Color::Hex(0xC9B2FF), Color::Hex(0x8E6CE8), "TikTok", CoinsShop::kTikTokCoins,
       "Загляни на нашу страничку", "Спасибо, что заглянул!", "Открыть", &style::kLavender},
  };
  float y = 0;
  for (size_t i = 0; i < std::size(offers); ++i) {
    pk::Object *open = nullptr, *used = nullptr, *icon = nullptr;
    SuperButton* b = OfferCard(*list, offers[i], y, &open, &used, &icon);
    // The card height of 190 plus a gap of 12, so the three cards start at 0, -202 and -404. The
    // last ends at -594, inside the list's 620.
    y -= 202;
    if (i == 0) {
      // The video card: the open caption while a video is ready, the other while none is.
      shop->availableText = open;
      shop->unavailableText = used;
      // The second caption is made green, which suits a thank-you. Here it says that no video is
      // ready, so it takes the quieter colour of the first one.
      if (pk::Object* t = used->FindChild("Text")) t->GetComponent<pk::Text>()->color = style::kInkSoft;
      // This is the round disc behind the glyph; the other two offers do not need theirs.
      shop->videoImg = icon;
      shop->btnAds = b;
      b->onClick.AddListener([shop] { shop->_ShowAdsForCoins_(); });
    } else if (i == 1) {
      shop->txtRate = open;
      shop->txtRated = used;
      shop->btnRate = b;
      b->onClick.AddListener([shop] { shop->_Rate_(); });
    } else {
      // Reached by any index above 1. A fourth offer would need a branch of its own, or it would
      // replace the TikTok fields set here.
      shop->txtTT = open;
      shop->txtTikToked = used;
      shop->btnTikTok = b;
      b->onClick.AddListener([shop] { shop->_OpenTikTok_(); });
    }
  }
}

}  // namespace pufkin
