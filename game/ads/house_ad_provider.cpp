/*
 * Draws the game's own adverts on panels under a canvas and takes them through load, show and
 * close like adverts from an ad network. One Stage, shared by the provider and its adverts, holds
 * the panels, settings and full-screen state. Load starts a countdown in the advert, and
 * Stage::Tick has to keep running to finish it, turn the banner, animate the open panel and count
 * the video down. A full-screen advert opens only when it is loaded and no other is up. Closing
 * goes through CloseFullScreen, which resets the state before calling the advert's onClosed.
 */
#include "game/ads/house_ad_provider.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ads/house_ad_art.h"
#include "game/ui/app_links.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

using pk::Color;
using pk::Vec2;
namespace style = kit::style;

// Missing keys fall back to the defaults in HouseAdSettings, and values out of range are pulled
// in: a failRate of 1.7 becomes 1, a negative loadSeconds becomes 0. A video keeps at least half a
// second.
HouseAdSettings HouseAdSettings::From(const pk::Settings& s) {
  HouseAdSettings h;
  h.loadSeconds = std::max(0.0f, s.GetFloat("ads.loadSeconds", h.loadSeconds));
  h.failRate = std::clamp(s.GetFloat("ads.failRate", h.failRate), 0.0f, 1.0f);
  h.skipRate = std::clamp(s.GetFloat("ads.skipRate", h.skipRate), 0.0f, 1.0f);
  h.closeSeconds = std::max(0.0f, s.GetFloat("ads.closeSeconds", h.closeSeconds));
  h.videoSeconds = std::max(0.5f, s.GetFloat("ads.videoSeconds", h.videoSeconds));
  h.companionAppId = s.GetString("store.companionAppId");
  return h;
}

namespace {

// What our house adverts tell about.
struct Creative {
  const char* key;
  HouseAdArt::Kind art;
  const char* title;
  const char* body;
  const char* banner;
  Color top, bottom;
  bool toStore;  // its button opens the companion game's store page
};

// The order here is the order of rotation. At least one row must have toStore false, or Usable has
// nothing fitting to show when no companion game is set.
const Creative kCreatives[] = {
    {"companion", HouseAdArt::Kind::Bear, "Новая игра!",
     "Пуфкин позвал друзей в новую игру. Скачай её бесплатно и играй вместе с ними!",
     "Новая игра от Пуфкина!\nСкачай бесплатно", Color::Hex(0x8FB8FF), Color::Hex(0x8467CC), true},
    {"wardrobe", HouseAdArt::Kind::Wardrobe, "Наряди Пуфкина!",
     "Шапки, очки и яркие футболки ждут в гардеробе. Загляни и выбери наряд!",
     "Новые наряды для Пуфкина\nждут в гардеробе!", Color::Hex(0xFFA59A), Color::Hex(0xD9507A), false},
    {"games", HouseAdArt::Kind::Snake, "Мини-игры!",
     "Змейка, космос, бег и ловля! Играй вместе с Пуфкином и собирай монетки.",
     "Играй в мини-игры\nи собирай монетки!", Color::Hex(0x8AE6A8), Color::Hex(0x2A9A5E), false},
};
constexpr int kCreativeCount = static_cast<int>(sizeof kCreatives / sizeof kCreatives[0]);
constexpr float kBannerTurnSeconds = 20;  // a banner shows the next house advert after this
constexpr float kAppearSeconds = 0.22f;
constexpr const char* kNoFill = "No fill";

class HouseBanner;
class HouseInterstitial;
class HouseRewarded;

// Calls a copy: the handler may replace itself (the manager swaps the rewarded video when it
// closes).
template <class F, class... Args>
void Fire(const F& handler, Args&&... args) {
  // A callback nobody has set is skipped, so the adverts need not check before firing.
  if (!handler) return;
  F copy = handler;
  copy(std::forward<Args>(args)...);
}

// Puts a shrinking text inside a box of the given size. The returned text is on a node below the
// box, so hiding the whole label means going through its parent, as Build does for the hint.
pk::Text* Label(pk::Object& parent, const std::string& name, Vec2 size, Vec2 pos, Vec2 anchor, const std::string& text,
                float fontSize, Color color, bool bold = false) {
  pk::Object* box = kit::MakeNode(parent, name, size, pos, anchor);
  pk::Text* t = kit::MakeText(*box, "Text", text, fontSize, color);
  if (bold) t->fontStyle = pk::FontStyle::Bold;
  t->bestFit = true;
  t->minFontSize = 12;
  return t;
}

// The little "Реклама" pill every advert carries (`small` for the banner).
void AdTag(pk::Object& parent, Vec2 pos, Vec2 anchor, bool small = false, bool onDark = false) {
  const Vec2 size = small ? Vec2{70, 18} : Vec2{92, 26};
  pk::Object* tag = kit::MakeNode(parent, "AdTag", size, pos, anchor);
  const Color back = onDark ? Color(1, 1, 1, 0.18f) : Color(0.16f, 0.10f, 0.28f, small ? 0.32f : 0.45f);
  tag->AddComponent<pk::Image>()->Panel(back, size.y / 2).raycastTarget = false;
  pk::Text* t = kit::MakeText(*tag, "Text", "Реклама", small ? 12 : 15, Color::White());
  t->fontStyle = pk::FontStyle::Bold;
}

}  // namespace

// ---------------------------------------------------------------- the stage

// The panels and the state they share. The adverts hold it too, so whichever goes last frees it.
struct HouseAdProvider::Stage {
  pk::World* world = nullptr;
  HouseAdSettings settings;
  AdRequest lastRequest;
  std::function<void()> initDone;
  // Seconds until initDone is called; below zero means no initialisation is waiting.
  float initLeft = -1;

  // The adverts alive now. Each adds itself in its constructor and leaves in its destructor; the
  // lists own nothing.
  std::vector<HouseBanner*> banners;
  std::vector<HouseInterstitial*> interstitials;
  std::vector<HouseRewarded*> rewardeds;
  std::vector<HouseBanner*> bannersWalk;
  std::vector<HouseInterstitial*> interstitialsWalk;
  std::vector<HouseRewarded*> rewardedsWalk;

  // Doubles as the lock for full-screen adverts: Show on an interstitial or a rewarded video does
  // nothing unless this is None.
  enum class Showing { None, Interstitial, Rewarded } showing = Showing::None;
  HouseInterstitial* shownInterstitial = nullptr;
  HouseRewarded* shownRewarded = nullptr;
  float shownSeconds = 0;
  float videoLeft = 0;
  float breakAt = -1;  // seconds into the video it breaks off (the skip rate), or none
  // Set once the video has reached its end. From then on Tick neither counts down nor breaks off,
  // and the reward panel waits for the player.
  bool earned = false;
  int nextCreative = 0;
  int bannerCreative = 0;
  float bannerTurn = kBannerTurnSeconds;
  float phase = 0;

  // --- the panels
  pk::Handle<pk::Object> banner, bannerStore;
  // Handles, because the panels belong to the canvas while the stage lives as long as the provider
  // or an advert holds it. After Build, code asks Get() and skips a panel that has gone.
  pk::Handle<pk::Text> bannerText;
  pk::Handle<HouseAdArt> bannerArt;
  pk::Handle<pk::Image> bannerArtBack;

  pk::Handle<pk::Object> interstitial, card, action, badge, close, closeTimer;
  pk::Handle<pk::Image> cardImage;
  pk::Handle<pk::Text> title, body, closeTimerText;
  pk::Handle<HouseAdArt> art;
  pk::Handle<pk::CanvasGroup> interstitialGroup;
  int shownCreative = 0;

  pk::Handle<pk::Object> rewarded, video, rewardClose, countdown, hint, reward;
  pk::Handle<HouseAdArt> videoArt, ring;
  pk::Handle<pk::Text> countdownText;
  pk::Handle<pk::CanvasGroup> rewardedGroup;

  void Build(pk::Object& root, const std::shared_ptr<Stage>& self);
  void Tick(float dt);
  void ShowInterstitial(HouseInterstitial& ad);
  void ShowRewarded(HouseRewarded& ad);
  void CloseFullScreen();
  void ClaimOrClose();
  void OpenStore();
  void RefreshBanner();
  // The creative to show at or after `index`: one that asks for the store only when there is a
  // store page to open, so no advert carries a button that does nothing.
  int Usable(int index) const {
    // Looks at each row once, wrapping at the end. With no companion game set, index 0 skips the
    // store advert and gives 1; index 3 wraps to 0 and also gives 1. With one set, index 3 gives
    // 0.
    for (int i = 0; i < kCreativeCount; ++i) {
      const int k = (index + i) % kCreativeCount;
      if (!kCreatives[k].toStore || !settings.companionAppId.empty()) return k;
    }
    return 0;
  }
  // Rates of 0 and 1 are settled without drawing a number. For 0.25, a draw below 0.25 counts as a
  // hit.
  bool Chance(float rate) const { return rate >= 1 || (rate > 0 && world->random().Value() < rate); }
};

namespace {

// A load that takes `loadSeconds` and may come back empty.
struct PendingLoad {
  float left = -1;
  bool loaded = false;
  // Forgets the earlier result as well, so loading again makes a ready advert unready until the
  // new load is over.
  void Start(const HouseAdProvider::Stage& s) {
    loaded = false;
    left = s.settings.loadSeconds;
  }
  // True once when the load is over this frame.
  bool Advance(float dt) {
    // With loadSeconds 1.5 and frames of 0.5 s, left goes 1.0, 0.5, 0 and the third call returns
    // true. Going back to -1 keeps later calls false until the next Start.
    if (left < 0) return false;
    left -= dt;
    if (left > 0) return false;
    left = -1;
    return true;
  }
};

template <class T>
void Unregister(std::vector<T*>& list, T* ad) {
  list.erase(std::remove(list.begin(), list.end(), ad), list.end());
}

// All banners share the one strip on screen. Show may come before the load is over: the flag is
// kept, and the strip appears once the load succeeds.
class HouseBanner final : public BannerView {
 public:
  explicit HouseBanner(std::shared_ptr<HouseAdProvider::Stage> s) : stage(std::move(s)) { stage->banners.push_back(this); }
  ~HouseBanner() override {
    // Leaves the list first, so the refresh below asks only the remaining banners and hides the
    // strip if none of them is visible.
    Unregister(stage->banners, this);
    shown = false;
    stage->RefreshBanner();
  }
  void Load(const AdRequest& request) override {
    stage->lastRequest = request;
    load.Start(*stage);
  }
  void Show() override {
    shown = true;
    stage->RefreshBanner();
  }
  void Hide() override {
    shown = false;
    stage->RefreshBanner();
  }
  float Height() const override { return Visible() ? HouseAdProvider::kBannerHeight : 0.0f; }
  bool Visible() const { return shown && load.loaded; }
  void Tick(float dt) {
    if (!load.Advance(dt)) return;
    if (stage->Chance(stage->settings.failRate)) return Fire(onFailedToLoad, std::string(kNoFill));
    // Set before the callback, so a handler that asks at once finds the advert loaded. Firing
    // comes last because the handler may destroy this object.
    load.loaded = true;
    Fire(onLoaded);
  }

  std::shared_ptr<HouseAdProvider::Stage> stage;
  PendingLoad load;
  bool shown = false;
};

class HouseInterstitial final : public InterstitialAd {
 public:
  explicit HouseInterstitial(std::shared_ptr<HouseAdProvider::Stage> s) : stage(std::move(s)) {
    stage->interstitials.push_back(this);
  }
  ~HouseInterstitial() override {
    Unregister(stage->interstitials, this);
    // Clearing the pointer first lets CloseFullScreen hide the panel without calling onClosed on
    // an advert that is being destroyed.
    if (stage->shownInterstitial == this) {
      stage->shownInterstitial = nullptr;
      stage->CloseFullScreen();
    }
  }
  void Load(const AdRequest& request) override {
    stage->lastRequest = request;
    load.Start(*stage);
  }
  bool IsLoaded() const override { return load.loaded; }
  void Show() override {
    // A call at the wrong moment is dropped, not queued; an advert refused because another is up
    // stays loaded.
    if (!load.loaded || stage->showing != HouseAdProvider::Stage::Showing::None) return;
    load.loaded = false;  // a shown advert is used up
    stage->ShowInterstitial(*this);
  }
  void Tick(float dt) {
    if (!load.Advance(dt)) return;
    // A failed load leaves the advert unloaded and is not tried again here; that takes another
    // call to Load.
    if (stage->Chance(stage->settings.failRate)) return Fire(onFailedToLoad, std::string(kNoFill));
    load.loaded = true;
    Fire(onLoaded);
  }

  std::shared_ptr<HouseAdProvider::Stage> stage;
  PendingLoad load;
};

class HouseRewarded final : public RewardedAd {
 public:
  explicit HouseRewarded(std::shared_ptr<HouseAdProvider::Stage> s) : stage(std::move(s)) {
    stage->rewardeds.push_back(this);
  }
  ~HouseRewarded() override {
    Unregister(stage->rewardeds, this);
    // As for the interstitial, the panel goes but no callback reaches the dying advert. A reward
    // not yet earned is lost.
    if (stage->shownRewarded == this) {
      stage->shownRewarded = nullptr;
      stage->CloseFullScreen();
    }
  }
  void Load(const AdRequest& request) override {
    stage->lastRequest = request;
    load.Start(*stage);
  }
  bool IsLoaded() const override { return load.loaded; }
  void Show() override {
    if (!load.loaded || stage->showing != HouseAdProvider::Stage::Showing::None) return;
    // Spent from the start, so a video closed early or broken off also needs a new Load.
    load.loaded = false;
    stage->ShowRewarded(*this);
  }
  void Tick(float dt) {
    if (!load.Advance(dt)) return;
    if (stage->Chance(stage->settings.failRate)) return Fire(onFailedToLoad, std::string(kNoFill));
    load.loaded = true;
    Fire(onLoaded);
  }

  std::shared_ptr<HouseAdProvider::Stage> stage;
  PendingLoad load;
};

}  // namespace

// Makes the three panels once and keeps handles to the parts that change later. The caller passes
// the stage's own shared_ptr so that the buttons can hold it weakly.
void HouseAdProvider::Stage::Build(pk::Object& root, const std::shared_ptr<Stage>& self) {
  world = &root.world();
  std::weak_ptr<Stage> weak = self;
  // Wraps a Stage method as a button listener. The buttons belong to the canvas and may outlive
  // the stage; lock() then fails and the tap does nothing. While a method runs, s keeps the stage
  // alive.
  auto on = [weak](void (Stage::*method)()) {
    return [weak, method] {
      if (auto s = weak.lock()) ((*s).*method)();
    };
  };

  // --- banner: a strip along the bottom of the screen
  {
    pk::Object* b = kit::MakeNode(root, "HouseBanner", {540, kBannerHeight}, {0, 0}, {0.5f, 0});
    auto& r = kit::Rect(*b);
    // Anchored to both bottom corners, the strip takes the width of its parent; a sizeDelta of 0
    // adds nothing to it, and the 540 above no longer counts.
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 0};
    r.sizeDelta = {0, kBannerHeight};
    b->AddComponent<pk::Image>()->Panel(Color::White(), 0).Gradient(Color::Hex(0xFFFFFF), Color::Hex(0xEFE7FF));
    pk::Object* line = kit::MakeNode(*b, "Edge", {540, 3}, {0, 0}, {0.5f, 1});
    auto& lr = kit::Rect(*line);
    lr.anchorMin = {0, 1};
    lr.anchorMax = {1, 1};
    lr.sizeDelta = {0, 3};
    lr.pivot = {0.5f, 1};
    line->AddComponent<pk::Image>()->color = Color::Hex(0xD7C6FF);
    pk::Image* back = kit::MakeImage(*b, "ArtBack", Color::White(), {66, 66}, {14, 0}, {0, 0.5f});
    back->Panel(Color::White(), 33).Border(Color::White(), 3);
    back->raycastTarget = false;
    pk::Object* artNode = kit::MakeFill(back->object(), "Art", 5, 5, 5, 5);
    bannerArt = artNode->AddComponent<HouseAdArt>();
    bannerArtBack = back;
    pk::Object* textBox = kit::MakeNode(*b, "Message", {300, 64}, {92, -2}, {0, 0.5f});
    kit::Rect(*textBox).pivot = {0, 0.5f};
    pk::Text* t = kit::MakeText(*textBox, "Text", "", 21, style::kInk, pk::TextAlign::Left);
    t->fontStyle = pk::FontStyle::Bold;
    t->bestFit = true;
    t->minFontSize = 14;
    bannerText = t;
    SuperButton* go = kit::MakeButton(*b, "StoreButton", "Скачать", style::kGreen, {124, 54}, {-14, 8}, {1, 0.5f});
    go->onClick.AddListener(on(&Stage::OpenStore));
    bannerStore = &go->object();
    AdTag(*b, {-41, 3}, {1, 0}, true);
    b->SetActive(false);
    banner = b;
  }

  // --- interstitial: a card over the whole screen
  {
    pk::Object* screen = kit::MakeScreen(root, "HouseInterstitial");
    interstitialGroup = screen->AddComponent<pk::CanvasGroup>();
    pk::Object* dim = kit::MakeFill(*screen, "Dim", -40, -40, -40, -40);
    dim->AddComponent<pk::Image>()->color = Color(0.10f, 0.06f, 0.20f, 0.86f);
    pk::Object* c = kit::MakeNode(*screen, "Card", {480, 780}, {0, 0});
    kit::Rect(*c).pivot = {0.5f, 0.5f};
    cardImage = c->AddComponent<pk::Image>();
    cardImage->Panel(Color::White(), 40).Border(Color::White(), 6).Shadow(30, {0, -12}, style::kShadow);
    card = c;
    pk::Image* glow = kit::MakeImage(*c, "ArtBack", Color(1, 1, 1, 0.22f), {390, 390}, {0, -70}, {0.5f, 1});
    glow->Panel(Color(1, 1, 1, 0.22f), 195);
    glow->raycastTarget = false;
    pk::Object* artNode = kit::MakeFill(glow->object(), "Art", 22, 22, 22, 22);
    art = artNode->AddComponent<HouseAdArt>();
    pk::Text* t = Label(*c, "Title", {440, 70}, {0, 268}, {0.5f, 0}, "", 46, Color::White(), true);
    t->shadowColor = style::kTextShadow;
    t->shadowOffset = {0, -3};
    title = t;
    pk::Text* bt = Label(*c, "Body", {420, 120}, {0, 146}, {0.5f, 0}, "", 27, Color::White());
    bt->shadowColor = Color(0.1f, 0.05f, 0.2f, 0.25f);
    bt->lineSpacing = 1.08f;
    body = bt;
    SuperButton* act = kit::MakeButton(*c, "ActionButton", "Скачать", style::kYellow, {290, 88}, {0, 40}, {0.5f, 0},
                                       pk::IconType::ArrowDown);
    act->onClick.AddListener(on(&Stage::OpenStore));
    action = &act->object();
    // Takes the place of the action button near the card's bottom edge; ShowInterstitial turns on
    // one of the two, by whether the creative leads to the store.
    pk::Object* bd = kit::MakeNode(*c, "Badge", {330, 64}, {0, 50}, {0.5f, 0});
    bd->AddComponent<pk::Image>()->Panel(Color(1, 1, 1, 0.92f), 32).Shadow(10, {0, -4}, style::kShadow).raycastTarget = false;
    for (int i = 0; i < 3; ++i)
      kit::MakeIcon(*bd, "Star" + std::to_string(i), pk::IconType::Star, {30, 30}, {26.0f + i * 30.0f, 0}, {0, 0.5f},
                    Color::Hex(0xFFB938));
    pk::Object* bdText = kit::MakeNode(*bd, "Label", {190, 50}, {-22, 0}, {1, 0.5f});
    kit::Rect(*bdText).pivot = {1, 0.5f};
    pk::Text* bl = kit::MakeText(*bdText, "Text", "Уже в игре!", 24, style::kInk);
    bl->fontStyle = pk::FontStyle::Bold;
    badge = bd;
    AdTag(*c, {22, -22}, {0, 1});
    SuperButton* x = kit::MakeIconButton(*c, "CloseButton", pk::IconType::Close, style::kWhite, 62, {-16, -16}, {1, 1});
    x->onClick.AddListener(on(&Stage::CloseFullScreen));
    close = &x->object();
    // Shares the corner with the close button. Tick shows this number until closeSeconds have
    // passed, then the button.
    pk::Image* timer = kit::MakeImage(*c, "CloseTimer", Color::White(), {56, 56}, {-19, -19}, {1, 1});
    timer->Panel(Color(1, 1, 1, 0.85f), 28);
    timer->raycastTarget = false;
    pk::Text* tt = kit::MakeText(timer->object(), "Text", "", 26, style::kInk);
    tt->fontStyle = pk::FontStyle::Bold;
    closeTimerText = tt;
    closeTimer = &timer->object();
    interstitial = screen;
  }

  // --- rewarded video: the "video", its count-down and the reward
  {
    pk::Object* screen = kit::MakeScreen(root, "HouseRewarded");
    rewardedGroup = screen->AddComponent<pk::CanvasGroup>();
    pk::Object* dim = kit::MakeFill(*screen, "Dim", -40, -40, -40, -40);
    dim->AddComponent<pk::Image>()->Gradient(Color::Hex(0x2B1F4A), Color::Hex(0x140E26));
    AdTag(*screen, {24, -34}, {0, 1}, false, true);
    pk::Text* t = Label(*screen, "Title", {440, 60}, {0, -80}, {0.5f, 1}, "Монетки для Пуфкина", 38, Color::White(), true);
    t->shadowColor = style::kTextShadow;
    pk::Object* v = kit::MakeNode(*screen, "Video", {492, 492}, {0, 80});
    kit::Rect(*v).pivot = {0.5f, 0.5f};
    v->AddComponent<pk::Image>()
        ->Panel(Color::White(), 34)
        .Gradient(Color::Hex(0xA9CCFF), Color::Hex(0xE3D6FF))
        .Border(Color::White(), 6)
        .Shadow(30, {0, -10}, Color(0, 0, 0, 0.45f));
    pk::Object* vArt = kit::MakeFill(*v, "Art", 8, 8, 8, 8);
    videoArt = vArt->AddComponent<HouseAdArt>();
    videoArt->kind = HouseAdArt::Kind::CoinRain;
    video = v;
    pk::Object* cd = kit::MakeNode(*screen, "Countdown", {124, 124}, {0, 172}, {0.5f, 0});
    ring = cd->AddComponent<HouseAdArt>();
    ring->kind = HouseAdArt::Kind::Ring;
    pk::Text* n = kit::MakeText(*cd, "Seconds", "", 50, style::kInk);
    n->fontStyle = pk::FontStyle::Bold;
    countdownText = n;
    countdown = cd;
    pk::Text* h = Label(*screen, "Hint", {500, 90}, {0, 70}, {0.5f, 0},
                        "Досмотри до конца — получишь награду!\nЗакроешь раньше — награды не будет.", 23,
                        Color(1, 1, 1, 0.92f));
    h->lineSpacing = 1.1f;
    h->wrap = false;  // two lines as written; the font shrinks to fit a narrow screen
    hint = h->object().parent();
    SuperButton* x = kit::MakeIconButton(*screen, "CloseButton", pk::IconType::Close, style::kWhite, 62, {-22, -22}, {1, 1});
    // Offered from the first moment, unlike the interstitial's. Closing before the end fires
    // onClosed without a reward.
    x->onClick.AddListener(on(&Stage::CloseFullScreen));
    rewardClose = &x->object();

    pk::Object* rw = kit::MakePanel(*screen, "Reward", {440, 330}, {0, -250}, {0.5f, 0.5f});
    kit::Rect(*rw).pivot = {0.5f, 0.5f};
    pk::Object* giftBack = kit::MakeNode(*rw, "Badge", {110, 110}, {0, 0}, {0.5f, 1});
    kit::Rect(*giftBack).pivot = {0.5f, 0.5f};
    giftBack->AddComponent<pk::Image>()
        ->Panel(Color::White(), 55)
        .Gradient(Color::Hex(0xFFE28A), Color::Hex(0xFFB938))
        .Border(Color::White(), 6)
        .Shadow(12, {0, -4}, style::kShadow);
    kit::MakeIcon(*giftBack, "Icon", pk::IconType::Gift, {62, 62}, {0, 0}, {0.5f, 0.5f}, Color::Hex(0xF2677A));
    Label(*rw, "Title", {380, 60}, {0, 188}, {0.5f, 0}, "Награда получена!", 38, style::kInk, true);
    Label(*rw, "Body", {380, 40}, {0, 140}, {0.5f, 0}, "Спасибо за просмотр!", 23, style::kInkSoft);
    SuperButton* claim = kit::MakeButton(*rw, "ClaimButton", "Забрать", style::kGreen, {260, 86}, {0, 34}, {0.5f, 0},
                                         pk::IconType::Check);
    claim->onClick.AddListener(on(&Stage::ClaimOrClose));
    rw->SetActive(false);
    reward = rw;
    rewarded = screen;
  }
}

void HouseAdProvider::Stage::RefreshBanner() {
  pk::Object* b = banner.Get();
  // A banner can be destroyed after the canvas, and its destructor ends up here; without the panel
  // there is nothing to refresh.
  if (!b) return;
  bool visible = false;
  for (HouseBanner* hb : banners) visible = visible || hb->Visible();
  b->SetActive(visible);
  // Filled in even while the strip is hidden, so it comes up with the current advert. Usable is
  // asked each time because the companion game's id can be changed through settings().
  const Creative& c = kCreatives[Usable(bannerCreative)];
  if (pk::Text* t = bannerText.Get()) t->text = c.banner;
  if (HouseAdArt* a = bannerArt.Get()) a->kind = c.art;
  if (pk::Image* back = bannerArtBack.Get()) back->Gradient(c.top, c.bottom);
  if (pk::Object* s = bannerStore.Get()) s->SetActive(c.toStore);
}

void HouseAdProvider::Stage::ShowInterstitial(HouseInterstitial& ad) {
  showing = Showing::Interstitial;
  shownInterstitial = &ad;
  shownSeconds = 0;
  // The row after the shown one becomes the next start. Without a companion game the rows run 1,
  // 2, 1, 2; with one they run 0, 1, 2, 0.
  shownCreative = Usable(nextCreative);
  nextCreative = shownCreative + 1;
  const Creative& c = kCreatives[shownCreative];
  if (pk::Image* img = cardImage.Get()) img->Gradient(c.top, c.bottom);
  if (pk::Text* t = title.Get()) t->text = c.title;
  if (pk::Text* t = body.Get()) t->text = c.body;
  if (HouseAdArt* a = art.Get()) a->kind = c.art;
  if (pk::Object* o = action.Get()) o->SetActive(c.toStore);
  if (pk::Object* o = badge.Get()) o->SetActive(!c.toStore);
  if (pk::Object* o = interstitial.Get()) o->SetActive(true);
  pk::Log::Info("House interstitial shown: ", c.key);
  // A pass with no time gone by sets the alpha, scale, close button and countdown for this advert,
  // in place of what the last one left.
  Tick(0);
}

void HouseAdProvider::Stage::ShowRewarded(HouseRewarded& ad) {
  showing = Showing::Rewarded;
  shownRewarded = &ad;
  shownSeconds = 0;
  earned = false;
  videoLeft = settings.videoSeconds;
  // A video picked to break off does so between 30% and 80% of its length: with 10 s and a draw of
  // 0.5, at 10 * (0.3 + 0.25) = 5.5 s.
  breakAt = Chance(settings.skipRate) ? settings.videoSeconds * (0.3f + 0.5f * world->random().Value()) : -1;
  if (pk::Object* o = reward.Get()) o->SetActive(false);
  for (auto* h : {&countdown, &hint, &rewardClose})
    if (pk::Object* o = h->Get()) o->SetActive(true);
  if (pk::Object* o = rewarded.Get()) o->SetActive(true);
  pk::Log::Info("House rewarded video shown (", settings.videoSeconds, " s)");
  Tick(0);
}

void HouseAdProvider::Stage::CloseFullScreen() {
  // State first, callbacks last: with showing already None, an onClosed handler can open another
  // full-screen advert. When nothing is showing, this hides both panels and calls nobody.
  const Showing was = showing;
  showing = Showing::None;
  if (pk::Object* o = interstitial.Get()) o->SetActive(false);
  if (pk::Object* o = rewarded.Get()) o->SetActive(false);
  if (was == Showing::Interstitial) {
    // Emptied before the callback, which may destroy the advert. Null here means the advert's own
    // destructor started the closing.
    HouseInterstitial* ad = std::exchange(shownInterstitial, nullptr);
    if (ad) Fire(ad->onClosed);
  } else if (was == Showing::Rewarded) {
    HouseRewarded* ad = std::exchange(shownRewarded, nullptr);
    if (ad && !earned) pk::Log::Info("House rewarded video closed before its end: no reward");
    if (ad) Fire(ad->onClosed);
  }
}

// The reward was handed out in Tick when the video ended, so claiming just closes the panel and
// fires onClosed.
void HouseAdProvider::Stage::ClaimOrClose() { CloseFullScreen(); }

void HouseAdProvider::Stage::OpenStore() {
  if (settings.companionAppId.empty()) return;
  AppLinks::OpenUrl(*world, "market://details?id=" + settings.companionAppId);
}

// Finishes initialisation and loads first, then refreshes the banner, then animates the open
// panel. The Show methods also call it with dt 0, so each step has to cope with no time passing.
void HouseAdProvider::Stage::Tick(float dt) {
  phase += dt;
  if (initLeft >= 0) {
    initLeft -= dt;
    if (initLeft <= 0) {
      // Both fields are reset before the call, so the callback can start another Initialize
      // without having it wiped afterwards.
      initLeft = -1;
      auto done = std::move(initDone);
      initDone = nullptr;
      if (done) done();
    }
  }
  // Loads finish; a callback may make or drop adverts, so walk copies (kept between frames, so a
  // steady frame allocates nothing).
  auto walk = [dt](auto& live, auto& copy) {
    copy.assign(live.begin(), live.end());
    // A callback may have destroyed an advert further along. Its destructor took it off the live
    // list, so the pointer is looked up there before it is followed.
    for (auto* a : copy)
      if (std::find(live.begin(), live.end(), a) != live.end()) a->Tick(dt);
  };
  walk(banners, bannersWalk);
  walk(interstitials, interstitialsWalk);
  walk(rewardeds, rewardedsWalk);

  bannerTurn -= dt;
  if (bannerTurn <= 0) {
    bannerTurn = kBannerTurnSeconds;
    // Not wrapped here; Usable takes the remainder. With no companion game, the values 0, 1, 2
    // show rows 1, 1, 2.
    ++bannerCreative;
  }
  RefreshBanner();
  if (HouseAdArt* a = bannerArt.Get()) a->phase = phase;

  shownSeconds += dt;
  const float appear = std::clamp(shownSeconds / kAppearSeconds, 0.0f, 1.0f);
  // Fast at first, slow at the end: 0.11 s in, appear is 0.5 and ease is 1 - 0.25 = 0.75, so the
  // card stands at 0.975 of its size.
  const float ease = 1 - (1 - appear) * (1 - appear);
  if (showing == Showing::Interstitial) {
    if (auto* g = interstitialGroup.Get()) g->alpha = ease;
    if (pk::Object* c = card.Get()) c->localScale = pk::Vec3::One() * (0.9f + 0.1f * ease);
    if (HouseAdArt* a = art.Get()) a->phase = phase;
    const bool canClose = shownSeconds >= settings.closeSeconds;
    if (pk::Object* o = close.Get()) o->SetActive(canClose);
    if (pk::Object* o = closeTimer.Get()) o->SetActive(!canClose);
    // Rounded up, so with closeSeconds 3 the number starts at 3 and does not show 0 during the
    // wait.
    if (pk::Text* t = closeTimerText.Get())
      t->text = std::to_string(static_cast<int>(std::ceil(std::max(0.0f, settings.closeSeconds - shownSeconds))));
  } else if (showing == Showing::Rewarded) {
    if (auto* g = rewardedGroup.Get()) g->alpha = ease;
    if (pk::Object* v = video.Get()) v->localScale = pk::Vec3::One() * (0.92f + 0.08f * ease);
    if (HouseAdArt* a = videoArt.Get()) a->phase = phase;
    if (!earned) {
      videoLeft -= dt;
      // Checked before the end of the video, so a long frame that passes both points still counts
      // as broken off and pays nothing.
      if (breakAt >= 0 && settings.videoSeconds - videoLeft >= breakAt) {
        pk::Log::Info("House rewarded video broke off");
        CloseFullScreen();
        return;
      }
      if (videoLeft <= 0) {
        // Set before the callback below, so the reward is paid once per showing. With the close
        // button hidden, the claim button is the panel's way out.
        earned = true;
        videoLeft = 0;
        for (auto* h : {&countdown, &hint, &rewardClose})
          if (pk::Object* o = h->Get()) o->SetActive(false);
        if (pk::Object* o = reward.Get()) o->SetActive(true);
        if (HouseRewarded* ad = shownRewarded) Fire(ad->onUserEarnedReward);
      }
    }
    // HouseAdSettings::From keeps the length above zero, but settings() lets it be changed later,
    // hence the check before dividing.
    if (HouseAdArt* r = ring.Get()) r->fraction = settings.videoSeconds > 0 ? videoLeft / settings.videoSeconds : 0;
    if (pk::Text* t = countdownText.Get()) t->text = std::to_string(static_cast<int>(std::ceil(videoLeft)));
  }
}

// ---------------------------------------------------------------- the provider

HouseAdProvider::HouseAdProvider(pk::Object& canvas, HouseAdSettings settings) : stage_(std::make_shared<Stage>()) {
  stage_->settings = std::move(settings);
  stage_->Build(canvas, stage_);
}

HouseAdProvider::~HouseAdProvider() {
  // Adverts may keep the stage alive after this, so the waiting callback is dropped and an open
  // panel is taken down here. onClosed is not fired, and with showing None the advert's destructor
  // has nothing to report later.
  stage_->initDone = nullptr;
  if (stage_->showing != Stage::Showing::None) {
    stage_->showing = Stage::Showing::None;
    if (pk::Object* o = stage_->interstitial.Get()) o->SetActive(false);
    if (pk::Object* o = stage_->rewarded.Get()) o->SetActive(false);
  }
}

void HouseAdProvider::Initialize(std::function<void()> done) {
  // The callback comes from a later Tick, not from inside this call. A second call before then
  // replaces the first callback and starts the wait again.
  stage_->initDone = std::move(done);
  stage_->initLeft = 0.1f;
}

std::unique_ptr<BannerView> HouseAdProvider::CreateBanner(const std::string&) {
  // The unit id plays no part: house adverts are chosen by the rotation in the stage.
  return std::make_unique<HouseBanner>(stage_);
}
std::unique_ptr<InterstitialAd> HouseAdProvider::CreateInterstitial(const std::string&) {
  return std::make_unique<HouseInterstitial>(stage_);
}
std::unique_ptr<RewardedAd> HouseAdProvider::CreateRewarded(const std::string&) {
  return std::make_unique<HouseRewarded>(stage_);
}

void HouseAdProvider::Tick(float unscaledSeconds) { stage_->Tick(unscaledSeconds); }

bool HouseAdProvider::ShowingFullScreen() const { return stage_->showing != Stage::Showing::None; }

// Open to changes at run time, without the clamping done in From. A new loadSeconds counts from
// the next Load, while closeSeconds also acts on an interstitial already open.
HouseAdSettings& HouseAdProvider::settings() { return stage_->settings; }
const AdRequest& HouseAdProvider::lastRequest() const { return stage_->lastRequest; }

bool HouseAdProvider::CloseShown() const {
  if (stage_->showing == Stage::Showing::Interstitial) {
    pk::Object* o = stage_->close.Get();
    return o && o->activeSelf();
  }
  // Also true on the reward panel, where Close does the same as the claim button.
  if (stage_->showing == Stage::Showing::Rewarded) return true;
  return false;
}

void HouseAdProvider::Close() {
  if (CloseShown()) stage_->CloseFullScreen();
}

void HouseAdProvider::Dump(nlohmann::json& out) const {
  const Stage& s = *stage_;
  // Indexed by Showing, so the names must keep that enum's order.
  static const char* kShowing[] = {"none", "interstitial", "rewarded"};
  out["name"] = "HouseAdProvider";
  out["showing"] = kShowing[static_cast<int>(s.showing)];
  out["lastRequestTestDevices"] = s.lastRequest.testDevices;
  out["loadSeconds"] = s.settings.loadSeconds;
  out["failRate"] = s.settings.failRate;
  out["skipRate"] = s.settings.skipRate;
  if (s.showing == Stage::Showing::Interstitial) {
    out["creative"] = kCreatives[s.shownCreative].key;
    out["closeShown"] = CloseShown();
  }
  if (s.showing == Stage::Showing::Rewarded) {
    out["videoLeft"] = s.videoLeft;
    out["earned"] = s.earned;
  }
}

}  // namespace pufkin
