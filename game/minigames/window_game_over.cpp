/*
 * Shows the result of a finished game and handles the coins, the optional doubling and the way
 * out. Open sets up the buttons, pays the coins and keeps the restart callback; the player then
 * restarts, watches an advert for a second payment or returns to the main scene. Whether the
 * screen's object is active serves as the open flag, and both a repeated Open and a late advert
 * reward are checked against it.
 */
#include "game/minigames/window_game_over.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/minigames/mini_games.h"
#include "game/sound/sound_manager.h"
#include "game/state/scene_indices.h"
#include "game/state/save_manager.h"

namespace pufkin {

std::string WindowGameOver::ScoreText(int score) { return "Счет: " + std::to_string(score); }
std::string WindowGameOver::CoinsText(int coins) { return coins == 0 ? "0" : "+" + std::to_string(coins); }
std::string WindowGameOver::DoubleText(int coins) { return "+" + std::to_string(WrappingAdd(coins, coins)); }

void WindowGameOver::SetText(const pk::Handle<pk::Text>& text, const std::string& value) {
  if (pk::Text* t = text.Get()) t->text = value;
}

bool WindowGameOver::AdvertReady() const {
  // Once either hook is set, the hooks alone decide and the advert manager is not asked. Setting
  // just one of them means that no advert is offered.
  if (advert.ready || advert.show) return advert.ready && advert.show && advert.ready();
  const AdsManager* ads = AdsManager::Instance.Get();
  return ads && ads->videoReady();
}

void WindowGameOver::ShowAdvert(std::function<void()> onReward) {
  if (advert.show) {
    advert.show(std::move(onReward));
    return;
  }
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowRewarded(std::move(onReward), this);
}

void WindowGameOver::Open(int score, int coins, std::function<void()> restartAct) {
  // Checked before anything changes, so the first game's coins and restart callback stay in force.
  if (object().activeSelf()) {
    pk::Log::Info("Game over screen is already shown; the second game over pays nothing");
    return;
  }
  const bool ready = AdvertReady();
  // With an advert ready, restartBtn and the advert button are shown together; without one,
  // restartMiddleBtn takes their place. This is decided once, on opening.
  for (const auto* h : {&restartBtn, &adsButton})
    if (pk::Object* o = h->Get()) o->SetActive(ready);
  if (pk::Object* o = restartMiddleBtn.Get()) o->SetActive(!ready);
  // May still be on from an earlier game whose coins were doubled.
  if (pk::Object* o = x2Button.Get()) o->SetActive(false);

  GUIWindow::Open();
  restartAction_ = std::move(restartAct);
  score_ = score;
  SetText(scoreText, ScoreText(score));
  SetText(coinsCount, CoinsText(coins));
  SetText(doubleText, DoubleText(coins));
  coins_ = coins;
  doubled_ = false;
  MiniGames::PayCoins(coins);
  if (coins > 0 && SoundManager::Instance) SoundManager::Instance->Coin();
  pk::Log::Info("Game over: score ", score, ", coins ", coins);
}

void WindowGameOver::Restart() {
  // Taken first: the restart may open this screen again (a game that ends at once).
  std::function<void()> restart = std::move(restartAction_);
  // A moved-from std::function may still hold something, so it is emptied explicitly.
  restartAction_ = nullptr;
  // Must come before the restart: Open ignores calls while the screen is active, so a game that
  // ended at once would get no screen and no coins.
  Close();
  if (restart) restart();
}

void WindowGameOver::_ShowAdsForCoins_() {
  if (doubled_) return;
  // The advert may finish after this window is gone, so the callback holds a handle instead of a
  // plain pointer.
  pk::Handle<WindowGameOver> self(this);
  ShowAdvert([self] {
    WindowGameOver* w = self.Get();
    // One reward per game: a late second callback, or one after the screen closed, pays nothing.
    if (!w || w->doubled_ || !w->object().activeSelf()) return;
    w->doubled_ = true;
    SetText(w->coinsCount, DoubleText(w->coins_));
    // Adds the same amount once more, not twice over: 40 coins paid by Open plus 40 here make the
    // +80 that DoubleText shows.
    MiniGames::PayCoins(w->coins_);
    if (pk::Object* o = w->adsButton.Get()) o->SetActive(false);
    if (pk::Object* o = w->x2Button.Get()) o->SetActive(true);
    if (w->coins_ > 0 && SoundManager::Instance) SoundManager::Instance->Coin();
  });
}

void WindowGameOver::_BackToGameplay_() {
  // The coins were already paid in Open, so leaving this way loses nothing.
  Close();
  world().LoadScene(kMainSceneIndex);
}

void WindowGameOver::Dump(nlohmann::json& out) const {
  auto text = [](const pk::Handle<pk::Text>& h) { return h.Get() ? h.Get()->text : std::string(); };
  auto shown = [](const pk::Handle<pk::Object>& h) { return h.Get() && h.Get()->activeSelf(); };
  out["open"] = object().activeSelf();
  out["scoreText"] = text(scoreText);
  out["coinsCount"] = text(coinsCount);
  out["doubleText"] = text(doubleText);
  out["coins"] = coins_;
  out["adsButton"] = shown(adsButton);
  out["x2Button"] = shown(x2Button);
  out["restartBtn"] = shown(restartBtn);
  out["restartMiddleBtn"] = shown(restartMiddleBtn);
}

}  // namespace pufkin
