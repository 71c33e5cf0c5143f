/*
 * Switches the room between its ordinary state and four game pages. A choice is checked for range,
 * then for level; only an accepted one is stored, shows its page, swaps the screens and sets the
 * buttons or, with -1, puts the bear back in its place. The how-to text follows the stored choice.
 * Two small components tie buttons and controls to a page through its enable and disable calls.
 */
#include "game/minigames/game_page.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/character/bear_controller.h"
#include "game/minigames/mini_games.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

constexpr int kLowestLevels[GamePage::kPageCount] = {0, 2, 4, 5};
const char* const kLockedTexts[GamePage::kPageCount] = {
    "", "Эта игра доступна со 2-го уровня.", "Эта игра доступна с 4-го уровня.", "Эта игра доступна с 5-го уровня."};

}  // namespace

GamePage::GamePage()
    : howToTexts{"Нажимай на кнопку, когда прицел будет на яблоке",
                 "Успей нажать на Брумку, пока он не сховался в норку",
                 "Перемещай Брумку влево или вправо, уклоняясь от препятствий",
                 "Нажимай на экран чтобы Брумка прошел между леденцов"} {}

int GamePage::LowestLevel(int page) { return page >= 0 && page < kPageCount ? kLowestLevels[page] : 0; }

std::string GamePage::LockedText(int page) { return page >= 0 && page < kPageCount ? kLockedTexts[page] : ""; }

void GamePage::_ChooseGame_(int gameIndex) {
  if (gameIndex < -1 || gameIndex >= kPageCount) {
    pk::Log::Warning("GamePage: there is no game page ", gameIndex);
    return;
  }
  // Page 2 needs level 4, so level 3 is refused and level 4 gets in. A refusal returns before
  // anything is stored, leaving the current page as it was.
  if (gameIndex >= 1 && ValuesController::GetLevel() < LowestLevel(gameIndex)) {
    pk::World* w = &world();
    // Time stops only when there is a dialog, since its callback is what starts it again. The
    // callback holds the world and not this component, so it does not depend on the page living
    // on.
    if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world())) {
      dialog->OpenInfo(LockedText(gameIndex), [w] { w->SetTimeScale(1); });
      world().SetTimeScale(0);  // the games screen stands still behind the message
    }
    return;
  }

  currentGameIndex_ = gameIndex;
  for (size_t i = 0; i < gamesPages.size(); ++i) {
    if (setActiveAction) setActiveAction(ActionType::Smile);
    // -1 matches no index, so going back hides every page.
    if (pk::Object* page = gamesPages[i].Get()) page->SetActive(static_cast<int>(i) == gameIndex);
  }
  MiniGames::SwitchScreens(world(), "WindowGames", "WindowGameplay");

  if (gameIndex != -1) {
    if (pk::Object* o = smileAction.Get()) o->SetActive(true);
    if (pk::Object* o = gamesButtons.Get()) o->SetActive(true);
    if (pk::Object* o = gameplayButtons.Get()) o->SetActive(false);
    return;
  }
  BearController* bear = BearController::Instance.Get();
  pk::Object* pos = BearPos.Get();
  if (bear && pos) bear->SetBearTransform(pos->position(), pos->lossyScale());
}

void GamePage::HowToPlay() {
  // The index starts at 0, so before a first choice this gives page 0's text.
  if (currentGameIndex_ < 0 || currentGameIndex_ >= kPageCount) return;  // no page chosen: no text
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  if (!dialog) return;
  world().SetTimeScale(0);
  pk::World* w = &world();
  dialog->OpenInfo(howToTexts[static_cast<size_t>(currentGameIndex_)], [w] { w->SetTimeScale(1); });
}

void GamePage::Dump(nlohmann::json& out) const {
  out["currentGameIndex"] = currentGameIndex_;
  nlohmann::json shown = nlohmann::json::array();
  for (const auto& h : gamesPages) {
    pk::Object* page = h.Get();
    shown.push_back(page && page->activeSelf());
  }
  out["gamesPages"] = shown;
}

void GameButtonChanger::OnEnable() {
  if (pk::Object* b = changeGameButton.Get()) b->SetActive(true);
}

void GameButtonChanger::OnDisable() {
  pk::Object* b = changeGameButton.Get();
  if (!b) return;
  // Pages may share one button: it stays while another page that shows it is up.
  std::vector<GameButtonChanger*> others;
  // Pages are switched in index order: going from page 1 to page 0 enables page 0 first, so the
  // scan finds it up and leaves the shared button on.
  world().FindObjectsOfType(others);
  for (GameButtonChanger* o : others)
    if (o != this && o->isActiveAndEnabled() && o->changeGameButton.Get() == b) return;
  b->SetActive(false);
}

void ShowWithPage::OnEnable() {
  for (auto& h : controls)
    if (pk::Object* o = h.Get()) o->SetActive(true);
}

// No other page is asked here, so a control listed by two pages goes off when either closes.
void ShowWithPage::OnDisable() {
  for (auto& h : controls)
    if (pk::Object* o = h.Get()) o->SetActive(false);
}

}  // namespace pufkin
