/*
 * Lists the tricks on sale, takes coins for them and has Pufkin perform the chosen one.
 * WindowTricks makes one TrickButton entry per trick; the entry handles its own purchase and lock,
 * and hands a performance back to the screen's DoTrick before closing it. Purchases and coins live
 * in SaveManager, so entries and the coin counter are redrawn from there after a change. A trick
 * asked for while the animation is busy is kept in one pending slot and retried on a timer.
 */
#include "game/shop/window_tricks.h"

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/text.h"
#include "game/character/pufkin_animation.h"
#include "game/ads/ads_manager.h"
#include "game/shop/shop_screens.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

// --- an entry

void TrickButton::_Init_() {
  if (pk::Text* t = trickName.Get()) t->text = myTrick.trickName;
  if (pk::Text* t = trickName2.Get()) t->text = myTrick.trickName;
  if (pk::Text* t = priceText.Get()) t->text = std::to_string(myTrick.price);
  UpdateButton();
}

void TrickButton::OnEnable() { UpdateButton(); }

void TrickButton::UpdateButton() {
  // The lock goes away only when the saved value is exactly 1; any other value keeps the trick
  // locked.
  if (pk::Object* lock = lockedButton.Get())
    lock->SetActive(SaveManager::GetInt(SaveManager::TrickKey(myTrick.trickName)) != 1);
}

void TrickButton::BuyTrick() {
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  // A price equal to the balance is accepted: 50 coins buy a trick costing 50 and leave 0. The
  // dialog is optional, so a purchase goes through without one.
  if (SaveManager::coinsCount() < myTrick.price) {
    if (dialog) dialog->OpenInfo(WindowTricks::kNotEnoughCoins, nullptr);
    return;
  }
  SaveManager::BuyTrick(myTrick.trickName);
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), -myTrick.price));
  // Reads the saved purchase back, so it has to follow the save above.
  UpdateButton();
  if (WindowTricks* screen = Windows::GetWindow<WindowTricks>(world())) screen->UpdateCoinsCount();
  if (SoundManager* s = SoundManager::Instance.Get()) s->Coin();
  if (dialog) dialog->OpenInfo("Куплено: " + myTrick.trickName, nullptr);
}

void TrickButton::_DoTrick_() {
  WindowTricks* screen = Windows::GetWindow<WindowTricks>(world());
  if (!screen) return;
  screen->DoTrick(myTrick);
  screen->_BackToGameplay_();
}

void TrickButton::Dump(nlohmann::json& out) const {
  out["myTrick"] = {{"trickName", myTrick.trickName},
                    {"animName", myTrick.animName},
                    {"price", myTrick.price},
                    {"music", myTrick.music ? myTrick.music->name() : ""}};
  const pk::Object* lock = lockedButton.Get();
  out["locked"] = lock && lock->activeSelf();
}

// --- the screen

void WindowTricks::Start() { InitTricks(); }

void WindowTricks::InitTricks() {
  if (!buttonPrefab) return;
  for (size_t i = 0; i < tricks.size(); ++i) {
    const Trick& t = tricks[i];
    pk::Object* entry = world().Instantiate("Trick" + std::to_string(i), buttonPrefab, buttonParent.Get());
    auto* b = entry->GetComponent<TrickButton>();
    if (!b) continue;
    // The entry needs its trick before _Init_, which fills the texts from it and looks up the lock
    // by its name.
    b->myTrick = t;
    b->_Init_();
  }
}

void WindowTricks::OnEnable() {
  // The list runs to the bottom of the screen, where the banner would cover the last cards.
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->HideBanner();
  UpdateCoinsCount();
}

void WindowTricks::UpdateCoinsCount() {
  if (pk::Text* t = coinsCountText.Get()) t->text = std::to_string(SaveManager::coinsCount());
}

void WindowTricks::DoTrick(const Trick& trick) {
  PufkinAnimation* anim = PufkinAnimation::Instance.Get();
  if (!anim) return;
  if (!anim->isFree()) {
    // Busy with a little idle move: the trick follows as soon as he is free (the screen has
    // closed by then), so the player's tap is never lost to a scratch of the head.
    pending_ = trick;
    hasPending_ = true;
    retries_ = kRetries;
    // Keeps a single retry chain. A second tap replaces the waiting trick and restarts the count;
    // with two chains running, retries_ would drop twice as fast.
    CancelInvoke(&WindowTricks::RetryTrick);
    Invoke(&WindowTricks::RetryTrick, kRetrySeconds);
    return;
  }
  hasPending_ = false;
  pk::Log::Info("do trick");
  if (!trick.animName.empty()) anim->SetAnimationTrigger(trick.animName);
  if (trick.music) {
    if (SoundManager* s = SoundManager::Instance.Get()) {
      s->PauseMusic(true);
      s->PlayClip(trick.music, 1, 1);
    }
    Invoke(&WindowTricks::UnpauseMusic, trick.music->length());
  }
}

void WindowTricks::RetryTrick() {
  if (!hasPending_) return;
  PufkinAnimation* anim = PufkinAnimation::Instance.Get();
  if (anim && anim->isFree()) {
    // DoTrick takes a reference and may write pending_, so it gets a copy rather than the slot
    // itself.
    const Trick t = pending_;
    DoTrick(t);
    return;
  }
  // Counts from 40 at 0.1 s a step: the first retry leaves 39, the fortieth, about 4 s after the
  // tap, reaches 0 and drops the trick. A missing PufkinAnimation counts as busy.
  if (--retries_ <= 0) {
    hasPending_ = false;  // still busy after a few seconds (a rag doll, another trick): let it go
    return;
  }
  Invoke(&WindowTricks::RetryTrick, kRetrySeconds);
}

void WindowTricks::UnpauseMusic() {
  if (SoundManager* s = SoundManager::Instance.Get()) s->PauseMusic(false);
}

// Brings back the banner that OnEnable hid, and opens the gameplay screen before this one closes.
void WindowTricks::_BackToGameplay_() {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowBanner();
  shop_screens::OpenGameplay(world());
  if (roomCoinsChanged) roomCoinsChanged();
  Close();
}

void WindowTricks::Dump(nlohmann::json& out) const {
  out["coinsCountText"] = coinsCountText ? coinsCountText->text : "";
  auto& list = out["tricks"] = nlohmann::json::array();
  for (const Trick& t : tricks)
    list.push_back({{"trickName", t.trickName}, {"price", t.price}, {"bought", SaveManager::IsTrickBought(t.trickName)}});
}

}  // namespace pufkin
