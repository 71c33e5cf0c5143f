#include "game/scenes/room_charm.h"

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/character/pufkin_slaps.h"
#include "game/room/main_controller.h"
#include "game/scenes/room_parts.h"
#include "game/ui/count_up_text.h"
#include "game/ui/feedback_effects.h"
#include "game/ui/low_pulse.h"
#include "game/ui/need_hint.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

constexpr int kConfettiPieces = 70;
constexpr int kFlyingCoins = 8;
constexpr int kSlapStars = 7;

// Watches the room for what deserves a burst: a level reached (the controller's shown level
// going up after the first refresh) and a slap that landed.
class RoomFeedback final : public pk::Component {
 public:
  pk::Handle<MainController> room;
  pk::Handle<FeedbackEffects> effects;
  pk::Handle<pk::Object> coinCounter;

  std::string TypeName() const override { return "RoomFeedback"; }

 protected:
  void Start() override {
    PunchTrigger::slapped.Subscribe(this, [this](pk::Vec2 at) {
      if (FeedbackEffects* fx = effects.Get()) fx->StarBurst(at, kSlapStars);
    });
  }

  void Update(const pk::Time&) override {
    MainController* mc = room.Get();
    if (!mc) return;
    const int level = mc->prevLevel;
    if (seenLevel_ >= 1 && level > seenLevel_) Celebrate();
    seenLevel_ = level;
  }

 private:
  void Celebrate() {
    FeedbackEffects* fx = effects.Get();
    if (!fx) return;
    fx->Confetti(kConfettiPieces);
    pk::Vec2 to;
    const pk::Vec2 screen = world().screenSize();
    if (pk::Object* counter = coinCounter.Get(); counter && world().ScreenPointOf(*counter, to))
      fx->FlyCoins({screen.x * 0.5f, screen.y * 0.74f}, to, kFlyingCoins);
  }

  int seenLevel_ = 0;
};

}  // namespace

void BuildRoomCharm(RoomParts& parts) {
  RoomHud& hud = parts.hud;
  // The coin and point pills count up to their number; the text stays the controller's format.
  for (pk::Text* t : {hud.coinsText, hud.levelPointsText}) {
    if (!t) continue;
    auto* counter = t->object().AddComponent<CountUpText>();
    counter->format = &MainController::CompactNumber;
  }
  for (pk::Image* fill : hud.circleFills) {
    if (!fill || !fill->object().parent()) continue;
    // The fill sits inside the gauge; the whole gauge swells.
    fill->object().parent()->AddComponent<LowPulse>()->fill = fill;
  }
  // An arrow over the care button of the lowest need while it runs low, on a layer of its own
  // drawn over the care row and the typing bar.
  auto* hint = hud.canvas ? hud.canvas->AddComponent<NeedHint>() : nullptr;
  pk::Object* hints = hint ? parts.world.CreateObject("NeedHints", hud.canvas) : nullptr;
  for (size_t i = 0; hint && i < NeedHint::kNeeds; ++i) {
    SuperButton* button = hud.careButtons[i];
    if (!button) continue;
    // A white badge with a bold coral arrow: it reads over the typing bar and over the floor.
    pk::Object* badge = kit::MakeNode(*hints, "HintArrow", {46, 46}, {0, 0}, {0, 0});
    pk::Image* disc = badge->AddComponent<pk::Image>();
    disc->Panel(pk::Color::White(), 23).Border(pk::Color::Hex(0xFF6F5E), 3).Shadow(8, {0, -2}, kit::style::kShadow);
    disc->raycastTarget = false;
    kit::MakeIcon(*badge, "Arrow", pk::IconType::ArrowDown, {30, 30}, {0, -1}, {0.5f, 0.5f}, pk::Color::Hex(0xFF6F5E))
        ->raycastTarget = false;
    badge->SetActive(false);
    hint->fills[i] = hud.circleFills[i];
    hint->buttons[i] = &button->object();
    hint->arrows[i] = badge;
  }

  // On their own canvas above the screens and the dialog: confetti falls over the level-up box.
  pk::Object* canvas = kit::BuildCanvas(parts.world, "EffectsCanvas", 500);
  FeedbackEffects* fx = FeedbackEffects::Build(*canvas);
  auto* watcher = canvas->AddComponent<RoomFeedback>();
  watcher->room = parts.room;
  watcher->effects = fx;
  if (hud.coinsText) watcher->coinCounter = hud.coinsText->object().parent();
}

}  // namespace pufkin
