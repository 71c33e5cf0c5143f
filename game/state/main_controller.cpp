/*
 * Runs the room: sets up device, gravity and first-run possessions, keeps the coin and level
 * displays in step with SaveManager, and turns actions and touches into calls on optional room
 * links. Awake needs a living store, since it writes and reads saved state at once; Start then
 * refreshes the displays and may open the recovery dialog. Coin changes go to SaveManager first,
 * and UpdateCoinsCount reads them back. Widgets, links and the dialog may be absent, so the shown
 * texts are also kept in members, which Dump reports.
 */
#include "game/state/main_controller.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/physics3d.h"
#include "engine/store/key_value_store.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ui/music_player.h"
#include "game/ui/sound_manager.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

pk::Handle<MainController> instance;

// The level points shown as a whole number; huge or broken values must not overflow the cast.
int TruncatedPoints(float points) {
  // The range test is negated so that NaN, which fails both comparisons, also lands here and gives
  // 0. 3e9 gives 2147483647, -3e9 gives 0, and 12.9 goes on to the cast and becomes 12.
  if (!(points > -2.0e9f && points < 2.0e9f)) return points > 0 ? std::numeric_limits<int>::max() : 0;
  return static_cast<int>(points);
}

}  // namespace

const char* const MainController::kStoreRecoveredText =
    "Не удалось прочитать сохранённую игру: файл сохранения повреждён. Мы отложили его копию и начали игру заново.";

MainController* MainController::Instance() { return instance.Get(); }

// --- start-up

void MainController::Awake() {
  // The platform applies the scene's device wishes each frame.
  pk::DeviceWishes& device = world().device();
  device.orientation = pk::DeviceWishes::Orientation::Portrait;
  world().EnsureService<pk::Physics3D>().SetGravity(pk::Vec3{0, -20, 0});
  SaveManager::SetMusicOn(true);  // every load of the room turns the music switch back on
  device.targetFrameRate = 60;
  instance = this;
  world().SetTimeScale(1);  // a dialog of the last scene may have left the game paused
  device.screenNeverSleeps = true;
  if (MusicPlayer* player = world().FindObjectOfType<MusicPlayer>(true)) player->SetVisible(true);

  if (links.createPufkin) pufkin = links.createPufkin();

  // The defaults come before the coin refresh, so a first run shows kStartCoins at once.
  if (SaveManager::isNewGame()) WriteNewGameDefaults();
  UpdateCoinsCount();
}

void MainController::WriteNewGameDefaults() {
  pk::Log::Warning("New game!");
  // Stores 1 under "isNewGame", so a later Awake on the same store skips these defaults and leaves
  // the player's coins and clothes alone.
  SaveManager::SetIsNewGame(false);
  SaveManager::SetMusicOn(true);
  SaveManager::SetCoinsCount(kStartCoins);
  for (const char* name : kStartClothes) SaveManager::BuyProduct(ProductTypen::Cloth, name);
  SaveManager::ApplyCloth(ClothType::Foot, "Кросы");
  SaveManager::ApplyCloth(ClothType::Legs, "Черные штаны");
  SaveManager::ApplyCloth(ClothType::Accessories, "Очки Квадратгые");
  SaveManager::ApplyCloth(ClothType::Background, "Кирпичная стена");
}

void MainController::Start() {
  UpdateCoinsCount();
  UpdateLevelPoints();
  ShowStoreRecovery();
}

void MainController::ShowStoreRecovery() {
  pk::KeyValueStore* store = SaveManager::store();
  // The dialog is looked up before the notice is taken, so a scene without one leaves the notice
  // untaken.
  if (!store || !store->recoveredFromCorruption() || !Windows::GetWindow<WindowDialog>(world())) return;
  if (store->TakeRecoveryNotice()) OpenInfo(kStoreRecoveredText, nullptr);
}

// Returns false when there is no dialog; ok is then dropped without being called, so a caller must
// not rely on it to end a pause.
bool MainController::OpenInfo(const std::string& text, std::function<void()> ok) {
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  if (!dialog) return false;
  dialog->OpenInfo(text, std::move(ok));
  return true;
}

// --- coins and level

void MainController::AddCoins(int extraCoins) {
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), extraCoins));
  UpdateCoinsCount();
}

void MainController::UpdateCoinsCount() {
  coinsText_ = std::to_string(SaveManager::coinsCount());
  if (pk::Text* t = coinsText.Get()) t->text = coinsText_;
  if (links.updateWardrobeCoins) links.updateWardrobeCoins();
}

MainController::ShownLevel MainController::ShownLevelFor(float levelPoints) {
  ShownLevel s;
  s.remaining = levelPoints;
  // The comparison is strict: points that exactly fill a step stay on the lower level with a full
  // circle. With a first step n and 2n points, one pass leaves n remaining against a need of 1.3n,
  // so the level rises once and the circle shows about 0.77. The level bound also ends the loop
  // for infinite points.
  while (s.remaining > s.need && s.level < 101) {
    s.level += 1;
    s.remaining -= s.need;
    s.need *= 1.3f;
  }
  return s;
}

std::string MainController::LevelUpText(int level, int reward) {
  return "Ураааа, Ты достиг " + std::to_string(level) + " уровня! Держи " + std::to_string(reward) +
         " монет за старания :)";
}

void MainController::UpdateLevelPoints() {
  const float points = SaveManager::levelPoints();
  const ShownLevel shown = ShownLevelFor(points);

  // Paid once per refresh, by the level reached: jumping from 1 to 6 pays 600, not 2+3+4+5+6.
  if (prevLevel >= 1 && prevLevel < shown.level) {
    if (newLevel && SoundManager::Instance) SoundManager::Instance->PlayClip(newLevel, 1, 1);
    const int reward = shown.level * 100;
    pk::World* w = &world();
    // Captures the world rather than the controller, so resuming time does not depend on this
    // object; the world has to outlive the dialog's callback.
    bool shownDialog = OpenInfo(LevelUpText(shown.level, reward), [w] { w->SetTimeScale(1); });
    // The room waits while the dialog is up; without a dialog there is nothing to resume it.
    if (shownDialog) world().SetTimeScale(0);
    // Paid whether or not the dialog opened. This does not publish levelPointsChanged, so the
    // payment cannot start another level refresh.
    SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), reward));
    UpdateCoinsCount();
  }

  prevLevel = shown.level;
  levelText_ = std::to_string(shown.level);
  levelPointsText_ = std::to_string(TruncatedPoints(points));
  levelCircle_ = shown.remaining / shown.need;
  if (pk::Text* t = levelText.Get()) t->text = levelText_;
  if (pk::Text* t = levelPointsText.Get()) t->text = levelPointsText_;
  if (pk::Image* i = levelCircle.Get()) i->fillAmount = levelCircle_;
}

// --- actions and touches

void MainController::SetActiveAction(ActionType action, bool /*force*/) {
  if (pk::Object* o = gamesButtons.Get()) o->SetActive(false);
  if (pk::Object* o = gameplayButtons.Get()) o->SetActive(true);
  CurrentAction = action;
  // The list position is the ActionType number, so the order of actionsObjects matters. None is 5
  // and switches everything off when the list holds only the five actions before it.
  for (size_t i = 0; i < actionsObjects.size(); ++i)
    if (pk::Object* o = actionsObjects[i].Get()) o->SetActive(static_cast<int>(i) == static_cast<int>(action));
  if (action != ActionType::Sleep && links.setHolderEyes) links.setHolderEyes(EyesType::Simple, 0);
}

void MainController::Say(size_t clip) {
  // The index counts from 0. A missing clip is logged, while a missing SoundManager just stays
  // silent.
  if (clip >= clips.size() || !clips[clip]) {
    pk::Log::Warning("MainController: voice clip ", clip, " is not set");
    return;
  }
  if (SoundManager::Instance) SoundManager::Instance->Say(clips[clip]);
}

void MainController::TouchToZone(TouchZoneType type) {
  switch (type) {
    case TouchZoneType::Puzo:
      if (links.setEmotion) links.setEmotion(EmotionType::Wow, 0.3f);
      break;
    case TouchZoneType::Mouth:
      if (links.setEmotion) links.setEmotion(EmotionType::Smile3, 0.3f);
      break;
    case TouchZoneType::Eye:
      if (links.setEyes) links.setEyes(EyesType::Lock, 0.5f);
      Say(2);
      break;
    case TouchZoneType::Hand:
    case TouchZoneType::Foot:
      break;
    case TouchZoneType::Fap:
      if (links.setEmotion) links.setEmotion(EmotionType::Smile2, 0.5f);
      if (links.moveEyes) links.moveEyes("up");
      Say(5);
      break;
  }
}

// --- scenes and graphics

void MainController::OpenGame(int gameNum) {
  // Checked first so that an unknown index leaves the current scene running.
  if (!world().HasScene(gameNum)) {
    pk::Log::Error("OpenGame: there is no scene with build index ", gameNum);
    return;
  }
  world().LoadScene(gameNum);
}

// 1 is the doll scene's build index, kDollSceneIndex.
void MainController::_OpenDallScene_() { OpenGame(1); }

void MainController::_ChangeGraphics_() {
  // The flag flips first because the material and both object lists follow its new value. The
  // choice lives in memory and is not written to SaveManager here.
  bestGraphics_ = !bestGraphics_;
  if (links.setPufkinMaterial) links.setPufkinMaterial(bestGraphics_);
  for (auto& h : hightObjs)
    if (pk::Object* o = h.Get()) o->SetActive(bestGraphics_);
  for (auto& h : lowObjs)
    if (pk::Object* o = h.Get()) o->SetActive(!bestGraphics_);
}

void MainController::Dump(nlohmann::json& out) const {
  out["coinsText"] = coinsText_;
  out["levelText"] = levelText_;
  out["levelPointsText"] = levelPointsText_;
  out["levelCircle"] = levelCircle_;
  out["CurrentAction"] = ToString(CurrentAction);
  out["prevLevel"] = prevLevel;
  out["bestGraphics"] = bestGraphics_;
}

}  // namespace pufkin
