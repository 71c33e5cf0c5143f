/*
 * Drives the room's main screen. Its button handlers look up another room screen by type name,
 * open it and close this one, or pass a care action to the room controller. Meanwhile Update adds
 * up play time and, past the limit, starts the rating question. The dialog's callbacks keep a raw
 * World pointer, so the world must outlive them.
 */
#include "game/room/window_gameplay.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/character/bear_controller.h"
#include "game/minigames/game_page.h"
#include "game/room/main_controller.h"
#include "game/state/save_manager.h"
#include "game/ui/app_links.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

constexpr int kCoinsShopPage = 2;  // the shop's page of product type Coins

}  // namespace

// --- opening and the doors

void WindowGameplay::Open() {
  // No pop-in: the room's own screen is simply there again.
  object().SetActive(true);
  SetSlapTriggersInRoom(world(), true);
}

void WindowGameplay::OnEnable() { RefreshDoors(); }

void WindowGameplay::RefreshDoors() {
  for (Door& door : doors) {
    pk::Object* button = door.button.Get();
    // A door with no available function stays hidden; that check comes first because calling an
    // empty std::function throws.
    if (button) button->SetActive(door.available && door.available());
  }
}

// Matches on each screen's own TypeName(); if two share a name, the first in the world's list
// wins.
GUIWindow* WindowGameplay::FindScreen(std::string_view typeName) const {
  std::vector<GUIWindow*> screens;
  world().FindObjectsOfType(screens, true);
  for (GUIWindow* s : screens)
    if (s->TypeName() == typeName) return s;
  return nullptr;
}

bool WindowGameplay::SwitchTo(std::string_view typeName) {
  GUIWindow* next = FindScreen(typeName);
  if (!next) {
    pk::Log::Warning("The room has no screen ", typeName);
    return false;
  }
  // Opened only once it is known to exist, so a missing screen leaves the player on this one.
  next->Open();
  Close();
  return true;
}

// --- buttons

void WindowGameplay::ChooseAction(int actionNum) {
  MainController* room = MainController::Instance.Get();
  if (!room) {
    pk::Log::Warning("ChooseAction: no room controller");
    return;
  }
  // actionNum must be a valid ActionType value. The care buttons pass their index, so the scene's
  // list of action objects has to keep the enum's order.
  room->SetActiveAction(static_cast<ActionType>(actionNum), false);
  if (pk::Object* share = shareButton.Get()) share->SetActive(true);
  if (BearController* bear = BearController::Instance.Get()) bear->UpdateEmotion();
}

void WindowGameplay::_OpenSettings_() { SwitchTo(kSettingsScreen); }
void WindowGameplay::_OpenCoinsShop_() { SwitchTo(kCoinsShopScreen); }
void WindowGameplay::_OpenGamesWindow_() { SwitchTo(kGamesScreen); }

void WindowGameplay::_OpenChat_() {
  GUIWindow* chat = FindScreen(kChatScreen);
  if (!chat) {
    pk::Log::Warning("The room has no screen ", kChatScreen);
    return;
  }
  // Typing over Pufkin must not poke him.
  if (MainController* room = MainController::Instance.Get())
    if (pk::Object* catcher = room->bearCollider.Get()) catcher->SetActive(false);
  chat->Open();
  Close();
}

void WindowGameplay::_OpenShop_() { SwitchTo(kWardrobeScreen); }

void WindowGameplay::_OpenShopOnCoins_() {
  GUIWindow* shop = FindScreen(kShopScreen);
  if (!shop) {
    pk::Log::Warning("The room has no screen ", kShopScreen);
    return;
  }
  MainController* room = MainController::Instance.Get();
  // The touch action's flat Pufkin must not show over the shop.
  if (room && room->CurrentAction == ActionType::Fap)
    if (BearController* bear = BearController::Instance.Get()) bear->SetBearTransform(pk::Vec3::Zero(), pk::Vec3::Zero());
  shop->Open();
  // Comes after Open because the link acts on an opened shop; an empty link is simply skipped.
  if (changeShopPage) changeShopPage(*shop, kCoinsShopPage);
  Close();
}

void WindowGameplay::_ChooseFap_() {
  MainController* room = MainController::Instance.Get();
  if (!room) return;
  room->SetActiveAction(ActionType::Smile, false);
  if (GamePage* pages = world().FindObjectOfType<GamePage>(true)) pages->_ChooseGame_(-1);
}

// --- questions

void WindowGameplay::OpenLeaderboardQuestion() {
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  if (!dialog) return;
  // Time stops only after the dialog is found; the other way round, the early return would leave
  // the room frozen.
  world().SetTimeScale(0);
  pk::World* w = &world();
  dialog->OpenQuestion(
      kLeaderboardQuestion, [w] { w->SetTimeScale(1); },
      [w] {
        w->SetTimeScale(1);
        SaveManager::SetLeaderboardShown(true);
      });
}

void WindowGameplay::OnApplicationPause(bool paused) { appPaused_ = paused; }

void WindowGameplay::Update(const pk::Time& time) {
  // Scaled time: nothing accrues while a dialog pauses the room; nothing while the app is away.
  if (!appPaused_) timer_ += time.deltaTime;
  // The save is asked only past the limit: 300 seconds exactly still returns. Once rated, the
  // timer just keeps growing.
  if (!(timer_ > kRateAfterSeconds) || SaveManager::gameRated()) return;
  // Reset before asking: if there is no dialog, nothing gets stored, and the next try comes after
  // another 300 seconds instead of on the next frame.
  timer_ = 0;
  AskLikeIt();
}

void WindowGameplay::AskLikeIt() {
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  if (!dialog) {
    pk::Log::Warning("The room has no dialog; the rate question is not asked");
    return;
  }
  // Stored before asking: whatever the answer (or a crash meanwhile), it is asked at most once.
  SaveManager::SetGameRated(true);
  pk::World* w = &world();
  dialog->OpenQuestion(
      kLikeQuestion,
      [w, dialog] {
        pk::Log::Info("Like it");
        // A yes asks the second question in the same dialog; time stays at 0 until that one is
        // answered.
        dialog->OpenQuestion(
            kRateQuestion,
            [w, dialog] {
              RateInStore(*w);
              dialog->Close();
              w->SetTimeScale(1);
            },
            [w] { w->SetTimeScale(1); });
      },
      nullptr);
  world().SetTimeScale(0);
}

std::string WindowGameplay::StoreUrl(std::string_view appId) {
  // The id comes from a settings file; only a plain package name may reach the URL handler.
  if (appId.empty()) return {};
  // The cast matters because isalnum is undefined for negative char values. com.example.game_2
  // passes, while a&b stops at the & and gives an empty string.
  for (char c : appId)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_')) return {};
  return "market://details?id=" + std::string(appId);
}

void WindowGameplay::RateInStore(pk::World& world) {
  const std::string url = StoreUrl(world.settings().GetString("store.appId", ""));
  if (url.empty()) pk::Log::Warning("store.appId is not a package name; the store page is not opened");
  else AppLinks::OpenUrl(world, url);
  // Set even when no page could be opened, so rating from the settings screen also ends the timed
  // question.
  SaveManager::SetGameRated(true);
}

void WindowGameplay::Dump(nlohmann::json& out) const {
  out["timer"] = timer_;
  out["open"] = object().activeSelf();
  if (pk::Object* share = shareButton.Get()) out["shareButton"] = share->activeSelf();
}

}  // namespace pufkin
