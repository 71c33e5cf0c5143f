/*
 * Pays coins for a rewarded video, for rating the game and for visiting the TikTok page, and shows
 * which of these offers are still open. The state lives in SaveManager and AdsManager: each Update
 * method reads it again and repaints its button and texts. A reward goes through Pay, which saves
 * the new balance before it refreshes the displays that read it. WindowCoinShop holds the coin
 * text and the way back to the room.
 */
#include "game/shop/window_coin_shop.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/shop/shop_screens.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/window_dialog.h"
#include "game/ui/window_settings.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

// A handle whose object is unset or gone is skipped, so a scene may leave parts out.
void SetActive(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}

// Sets whether the button can be pressed and how it looks. The image and the canvas group are both
// optional, and a missing button is passed over.
void SetOffer(const pk::Handle<SuperButton>& h, bool open, float enable, float disable) {
  SuperButton* b = h.Get();
  if (!b) return;
  b->interactable = open;
  if (auto* img = b->object().GetComponent<pk::Image>()) img->saturation = open ? enable : disable;
  // Our buttons paint their own gradient: the group fades a used offer as a whole.
  if (auto* group = b->object().GetComponent<pk::CanvasGroup>()) group->alpha = open ? 1.0f : 0.45f;
}

}  // namespace

// The video offer repaints itself when readiness changes while the shop is on screen.
void CoinsShop::Awake() { AdsManager::rewardedReadyChanged.Subscribe(this, &CoinsShop::UpdateAdsButton); }

// Offers may have been used or a video loaded while the shop was hidden, so the three are read
// again at each showing.
void CoinsShop::OnEnable() {
  UpdateAdsButton();
  UpdateRateButton();
  UpdateTTButton();
}

// There are three cases. With no manager the offer's whole card is hidden, with a manager but no
// video the card shows the unavailable text, and with a video ready the button opens.
void CoinsShop::UpdateAdsButton() {
  AdsManager* manager = AdsManager::Instance.Get();
  const bool ads = manager != nullptr;
  const bool ready = ads && manager->videoReady();
  SetActive(availableText, ready);
  SetActive(videoImg, ready);
  SetActive(unavailableText, !ready);
  SetOffer(btnAds, ready, enableSprite, disableSprite);
  // Without an advert layer there is no video to offer at all.
  if (SuperButton* b = btnAds.Get())
    if (pk::Object* card = b->object().parent()) card->SetActive(ads);
}

void CoinsShop::UpdateRateButton() {
  const bool rated = SaveManager::gameRated();
  SetOffer(btnRate, !rated, enableSprite, disableSprite);
  SetActive(txtRated, rated);
  SetActive(txtRate, !rated);
}

void CoinsShop::UpdateTTButton() {
  const bool opened = SaveManager::ttopened();
  SetOffer(btnTikTok, !opened, enableSprite, disableSprite);
  SetActive(txtTikToked, opened);
  SetActive(txtTT, !opened);
}

void CoinsShop::Info(const std::string& text) {
  if (WindowDialog* d = Windows::GetWindow<WindowDialog>(world())) d->OpenInfo(text, nullptr);
}

// The save comes first because both displays below read the balance back: 120 coins and a reward
// of 50 must be stored as 170 before they refresh.
void CoinsShop::Pay(int coins, const char* text) {
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), coins));
  // Calling an empty std::function throws, so an unset callback has to be skipped.
  if (roomCoinsChanged) roomCoinsChanged();
  // The counter belongs to the window, not to this component, and is looked up at each payment.
  if (WindowCoinShop* w = Windows::GetWindow<WindowCoinShop>(world())) w->UpdateCoinsCount();
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(moneySound, 1, 1);
  Info(text);
}

void CoinsShop::_ShowAdsForCoins_() {
  SaveManager::SetCoinsAdsWatched(WrappingAdd(SaveManager::coinsAdsWatched(), 1));
  AdsManager* ads = AdsManager::Instance.Get();
  if (!ads) return;
  // The advert may outlive this component. The callback holds a handle and pays nothing if the
  // component is gone by then.
  pk::Handle<CoinsShop> self = this;
  ads->ShowRewarded(
      [self] {
        if (CoinsShop* s = self.Get()) s->AddCoinsFromAds();
      },
      this);
}

void CoinsShop::AddCoinsFromAds() {
  // The amount is also written out in the message, so the text must change together with
  // kVideoCoins. The same goes for the two rewards of 200 below.
  Pay(kVideoCoins, "Тебе начислено 50 дополнительных монет!");
  UpdateAdsButton();
}

void CoinsShop::_Rate_() {
  // Once only: a used offer never pays again, even when pressed through a stale screen.
  if (SaveManager::gameRated()) return UpdateRateButton();
  WindowSettings::Rate(world());
  Pay(kRateCoins, "Тебе начислено 200 дополнительных монет!");
  // Reads the saved flag again, so the button and its texts follow what is stored.
  UpdateRateButton();
}

void CoinsShop::_OpenTikTok_() {
  // The same guard as in _Rate_: once the visit is recorded, a press only repaints the button.
  if (SaveManager::ttopened()) return UpdateTTButton();
  WindowSettings::OpenTikTok(world());
  Pay(kTikTokCoins, "Тебе начислено 200 дополнительных монет");
  UpdateTTButton();
}

// Works like Pay, but the message is built from the amount, so it fits whatever sum the caller
// gives.
void CoinsShop::AddCoins(int coins) {
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), coins));
  if (roomCoinsChanged) roomCoinsChanged();
  if (WindowCoinShop* w = Windows::GetWindow<WindowCoinShop>(world())) w->UpdateCoinsCount();
  Info("Куплено " + std::to_string(coins) + " монет!");
  if (SoundManager* s = SoundManager::Instance.Get()) s->PlayClip(moneySound, 1, 1);
}

// Pays nothing: it explains that the video must be watched to the end and reads the readiness
// again.
void CoinsShop::AdsSkiped() {
  Info("Чтобы получить награду, нужно посмотреть видео полностью!");
  UpdateAdsButton();
}

void CoinsShop::AdsFailed() {
  Info("Ошибка загрузки видео!");
  UpdateAdsButton();
}

void CoinsShop::Dump(nlohmann::json& out) const {
  // A missing button or object is reported as false, the same as a closed or hidden one.
  auto open = [](const pk::Handle<SuperButton>& b) { return b && b->interactable; };
  auto on = [](const pk::Handle<pk::Object>& h) { return h && h->activeSelf(); };
  out["btnAds"] = open(btnAds);
  out["btnRate"] = open(btnRate);
  out["btnTikTok"] = open(btnTikTok);
  out["availableText"] = on(availableText);
  out["txtRated"] = on(txtRated);
  out["txtTikToked"] = on(txtTikToked);
  out["hasAdverts"] = static_cast<bool>(AdsManager::Instance);
}

void WindowCoinShop::OnEnable() { UpdateCoinsCount(); }

void WindowCoinShop::UpdateCoinsCount() {
  if (pk::Text* t = coinsCount.Get()) t->text = std::to_string(SaveManager::coinsCount());
}

void WindowCoinShop::_BackToGameplay_() {
  shop_screens::OpenGameplay(world());
  Close();
}

// Writes an empty string when the text is missing, so the key is present either way.
void WindowCoinShop::Dump(nlohmann::json& out) const { out["coinsCount"] = coinsCount ? coinsCount->text : ""; }

}  // namespace pufkin
