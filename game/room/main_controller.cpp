#include "game/room/main_controller.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/physics3d.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/character/bear_controller.h"
#include "game/content/tuning.h"
#include "game/character/creator.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_look_at.h"
#include "game/character/pufkin_template.h"
#include "game/character/touch_zone.h"
#include "game/room/room_quality.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/scene_indices.h"
#include "game/state/values_controller.h"
#include "game/ui/loading_manager.h"
#include "game/ui/count_up_text.h"
#include "game/ui/window_dialog.h"
#include "game/shop/window_new_shop.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

// The level points shown as a whole number; huge or broken values must not overflow the cast.
int TruncatedPoints(float points) {
  if (!(points > -2.0e9f && points < 2.0e9f)) return points > 0 ? std::numeric_limits<int>::max() : 0;
  return static_cast<int>(points);
}

}  // namespace

const char* const MainController::kStoreSalvagedText =
    "Сохранение было повреждено, мы восстановили всё, что удалось прочитать. Можно играть дальше!";
const char* const MainController::kStoreFromBackupText =
    "Сохранение было повреждено, мы восстановили его из резервной копии. Последние минуты игры могли не сохраниться.";
const char* const MainController::kStoreRecoveredText =
    "Не удалось прочитать сохранённую игру: файл сохранения повреждён. Мы отложили его копию и начали игру заново.";

// --- start-up

void MainController::Awake() {
  // The platform applies the scene's device wishes each frame.
  pk::DeviceWishes& device = world().device();
  device.orientation = pk::DeviceWishes::Orientation::Portrait;
  world().EnsureService<pk::Physics3D>().SetGravity(pk::Vec3{0, -20, 0});
  // The music switch stays as the player left it in the settings; only a new game sets it on.
  device.targetFrameRate = 60;
  Instance = this;
  world().SetTimeScale(1);  // a dialog of the last scene may have left the game paused
  device.screenNeverSleeps = true;
  if (MusicPlayer* player = world().FindObjectOfType<MusicPlayer>(true)) player->SetVisible(true);

  // The saved state and Pufkin's body announce; the room decides what follows.
  SaveManager::levelPointsChanged.Subscribe(this, &MainController::UpdateLevelPoints);
  TouchZone::touched.Subscribe(this, &MainController::TouchToZone);

  CreatePufkin();

  if (SaveManager::isNewGame()) WriteNewGameDefaults();
  UpdateCoinsCount();
}

// Pufkin from his template, made the room's animated figure and put in the character holder.
void MainController::CreatePufkin() {
  Creator* c = creator.Get();
  if (!c) return;
  pk::Object* made = c->CreatePufkin();
  if (!made) return;
  AdaptPufkinForRoom(*made);
  if (BearController* bear = bearController.Get()) bear->AttachPufkin(*made);
  if (auto* look = made->GetComponent<PufkinLookAt>()) look->busy = [this] { return PufkinBusy(); };
  pufkin = made;
}

void MainController::WriteNewGameDefaults() {
  pk::Log::Warning("New game!");
  SaveManager::SetIsNewGame(false);
  SaveManager::SetMusicOn(true);
  const content::Tuning& tuning = content::CurrentTuning();
  SaveManager::SetCoinsCount(tuning.startCoins);
  for (const std::string& name : tuning.startClothes) SaveManager::BuyProduct(ProductTypen::Cloth, name);
  // The file names slots as the save does; the reader has refused any other name.
  for (const content::AppliedCloth& a : tuning.appliedClothes)
    for (int slot = 0; slot < kClothTypeCount; ++slot)
      if (ToString(static_cast<ClothType>(slot)) == a.slot) SaveManager::ApplyCloth(static_cast<ClothType>(slot), a.cloth);
}

void MainController::Start() {
  UpdateCoinsCount();
  UpdateLevelPoints();
  ShowStoreRecovery();
}

void MainController::ShowStoreRecovery() {
  pk::KeyValueStore* store = SaveManager::store();
  if (!store || !store->recoveredFromCorruption() || !Windows::GetWindow<WindowDialog>(world())) return;
  if (!store->TakeRecoveryNotice()) return;
  switch (store->recovery()) {
    case pk::KeyValueStore::Recovery::Salvaged: OpenInfo(kStoreSalvagedText, nullptr); break;
    case pk::KeyValueStore::Recovery::FromBackup: OpenInfo(kStoreFromBackupText, nullptr); break;
    default: OpenInfo(kStoreRecoveredText, nullptr); break;
  }
}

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
  ShowNumber(coinsText.Get(), SaveManager::coinsCount());
  if (WindowNewShop* wardrobe = Windows::GetWindow<WindowNewShop>(world())) wardrobe->UpdateCoinsCount();
}

// The pill holds the number at once; its counter, when it has one, counts up to it on screen.
void MainController::ShowNumber(pk::Text* text, int64_t value) {
  if (!text) return;
  text->text = CompactNumber(value);
  if (CountUpText* counter = text->object().GetComponent<CountUpText>()) counter->CountTo(value);
}

// Up to four digits as they are; beyond, the pills on screen would overflow: "12,3К", "123К",
// "4,5М", "2,1Млрд" (the dump keeps the whole number).
std::string MainController::CompactNumber(int64_t value) {
  const int64_t mag = value < 0 ? -value : value;
  if (mag < 10000) return std::to_string(value);
  struct Unit {
    int64_t size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1000000000, "Млрд"}, {1000000, "М"}, {1000, "К"}};
  for (const Unit& u : kUnits) {
    if (mag < u.size) continue;
    const int64_t whole = mag / u.size;
    const int64_t tenth = mag % u.size * 10 / u.size;
    std::string s = (value < 0 ? "-" : "") + std::to_string(whole);
    if (whole < 100 && tenth > 0) s += "," + std::to_string(tenth);
    return s + u.name;
  }
  return std::to_string(value);
}

MainController::ShownLevel MainController::ShownLevelFor(float levelPoints) {
  return ShownLevelFor(levelPoints, content::CurrentTuning().shownLevel);
}

MainController::ShownLevel MainController::ShownLevelFor(float levelPoints, const content::LevelCurve& curve) {
  ShownLevel s;
  s.remaining = levelPoints;
  s.need = curve.firstStep;
  while (s.remaining > s.need && s.level < curve.cap) {
    s.level += 1;
    s.remaining -= s.need;
    s.need *= curve.growth;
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
    const int reward = shown.level * content::CurrentTuning().rewardPerLevel;
    pk::World* w = &world();
    bool shownDialog = OpenInfo(LevelUpText(shown.level, reward), [w] { w->SetTimeScale(1); });
    // The room waits while the dialog is up; without a dialog there is nothing to resume it.
    if (shownDialog) world().SetTimeScale(0);
    SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), reward));
    UpdateCoinsCount();
  }

  prevLevel = shown.level;
  levelText_ = std::to_string(shown.level);
  levelPointsText_ = std::to_string(TruncatedPoints(points));
  levelCircle_ = shown.remaining / shown.need;
  if (pk::Text* t = levelText.Get()) t->text = levelText_;
  ShowNumber(levelPointsText.Get(), TruncatedPoints(points));
  if (pk::Image* i = levelCircle.Get()) i->fillAmount = levelCircle_;
}

// --- actions and touches

void MainController::SetActiveAction(ActionType action, bool /*force*/) {
  if (pk::Object* o = gamesButtons.Get()) o->SetActive(false);
  if (pk::Object* o = gameplayButtons.Get()) o->SetActive(true);
  CurrentAction = action;
  for (size_t i = 0; i < actionsObjects.size(); ++i)
    if (pk::Object* o = actionsObjects[i].Get()) o->SetActive(static_cast<int>(i) == static_cast<int>(action));
  if (action != ActionType::Sleep)
    if (EyesController* eyes = HolderEyes()) eyes->SetEyes(EyesType::Simple, 0);
  actionChanged.Publish(action);
}

// A care action has him, a dialog holds the room, or he is talking: his head stays his own.
bool MainController::PufkinBusy() const {
  switch (CurrentAction) {
    case ActionType::Food:
    case ActionType::Shower:
    case ActionType::Sleep:
    case ActionType::Fap: return true;
    default: break;
  }
  if (world().timeScale() <= 0) return true;
  SoundManager* sound = SoundManager::Instance.Get();
  pk::AudioSource* voice = sound ? sound->voice.Get() : nullptr;
  return voice && voice->isPlaying();
}

// Pufkin's face, through the character holder.
EmotionController* MainController::HolderEmotion() const {
  BearController* bear = BearController::Instance.Get();
  return bear ? bear->emotion.Get() : nullptr;
}

EyesController* MainController::HolderEyes() const {
  BearController* bear = BearController::Instance.Get();
  return bear ? bear->eyes.Get() : nullptr;
}

void MainController::Say(size_t clip) {
  if (clip >= clips.size() || !clips[clip]) {
    pk::Log::Warning("MainController: voice clip ", clip, " is not set");
    return;
  }
  if (SoundManager::Instance) SoundManager::Instance->Say(clips[clip]);
}

void MainController::TouchToZone(TouchZoneType type) {
  EmotionController* emotion = HolderEmotion();
  EyesController* eyes = HolderEyes();
  switch (type) {
    case TouchZoneType::Puzo:
      if (emotion) emotion->SetEmotion(EmotionType::Wow, 0.3f);
      break;
    case TouchZoneType::Mouth:
      if (emotion) emotion->SetEmotion(EmotionType::Smile3, 0.3f);
      break;
    case TouchZoneType::Eye:
      if (eyes) eyes->SetEyes(EyesType::Lock, 0.5f);
      Say(kEyeTouchedClip);
      break;
    case TouchZoneType::Hand:
    case TouchZoneType::Foot:
      break;
    case TouchZoneType::Fap:
      if (emotion) emotion->SetEmotion(EmotionType::Smile2, 0.5f);
      if (eyes) eyes->MoveEyes("up");
      Say(kFapTouchedClip);
      break;
  }
}

// --- scenes and graphics

void MainController::OpenGame(int gameNum) {
  if (!world().HasScene(gameNum)) {
    pk::Log::Error("OpenGame: there is no scene with build index ", gameNum);
    return;
  }
  // Through the loading screen when it is there (it always is, after the first scene).
  if (LoadingManager* loading = LoadingManager::Instance.Get())
    loading->LoadScene(gameNum, LoadingManager::kLoadingText);
  else
    world().LoadScene(gameNum);
}

void MainController::_OpenDallScene_() { OpenGame(kDollSceneIndex); }

void MainController::_ChangeGraphics_() {
  bestGraphics_ = !bestGraphics_;
  if (pk::Object* p = pufkin.Get()) SetPufkinQuality(*p, bestGraphics_);
  if (RoomQuality* q = roomQuality.Get()) q->SetBest(bestGraphics_);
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
