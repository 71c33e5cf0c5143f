#pragma once
// The room's controller: sets the device and engine up for the room, builds Pufkin, writes the
// new-game defaults on the very first run, knows the current care action, shows coins and level,
// pays the level-up reward, reacts to touches on Pufkin's body and switches graphics quality.
#include <nlohmann/json_fwd.hpp>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "game/state/types.h"

namespace pk {
class Image;
class Object;
class Text;
}

namespace pufkin::content {
struct LevelCurve;
}

namespace pufkin {

class BearController;
class Creator;
class RoomQuality;
class ValuesController;

class EmotionController;
class EyesController;

class MainController final : public pk::Component {
 public:
  // Which of `clips` Pufkin says when a zone is touched.
  static constexpr size_t kEyeTouchedClip = 2;
  static constexpr size_t kFapTouchedClip = 5;

  // The living room controller: set when created, absent once its scene is gone.
  static inline pk::Handle<MainController> Instance;

  // --- designer-set (set before the controller is created: its start-up reads them)
  pk::Handle<ValuesController> valuesController;
  pk::Handle<Creator> creator;                // builds Pufkin at start-up
  pk::Handle<BearController> bearController;  // the character holder he stands in
  pk::Handle<RoomQuality> roomQuality;        // the room's lit materials, switched with the graphics
  std::array<pk::Handle<pk::Object>, 5> actionsObjects;  // one per ActionType Food..Fap
  std::vector<pk::AudioClipPtr> clips;  // [kEyeTouchedClip], [kFapTouchedClip]
  pk::AudioClipPtr newLevel;            // the level-up sound
  pk::Handle<pk::Object> bearCollider;  // catches touches on Pufkin; screens switch it off and on
  pk::Handle<pk::Object> gamesButtons;
  pk::Handle<pk::Object> gameplayButtons;
  std::vector<pk::Handle<pk::Object>> lowObjs;
  std::vector<pk::Handle<pk::Object>> hightObjs;
  pk::Handle<pk::Text> coinsText;
  pk::Handle<pk::Text> levelText;
  pk::Handle<pk::Text> levelPointsText;
  pk::Handle<pk::Image> levelCircle;  // radial fill: progress to the next level

  // --- state
  ActionType CurrentAction = ActionType::None;
  int prevLevel = 0;  // the level shown at the last refresh; 0 until the first one pays nothing
  pk::Handle<pk::Object> pufkin;  // the character built at start-up

  // What the room screen shows (kept also without the controls, for dumps and tests).
  const std::string& shownCoins() const { return coinsText_; }
  const std::string& shownLevel() const { return levelText_; }
  const std::string& shownLevelPoints() const { return levelPointsText_; }
  float shownLevelCircle() const { return levelCircle_; }
  bool bestGraphics() const { return bestGraphics_; }

  void AddCoins(int extraCoins);
  void UpdateCoinsCount();
  void UpdateLevelPoints();
  void SetActiveAction(ActionType action, bool force);
  // Announced after every SetActiveAction: the screens' own parts follow the care action.
  static inline pk::Event<ActionType> actionChanged;
  void TouchToZone(TouchZoneType type);
  // True while something has a claim on Pufkin beyond his free animation state: a care action,
  // a paused room (a dialog), a line he is saying. His look toward the finger and his greeting
  // wait for it to pass.
  bool PufkinBusy() const;
  void OpenGame(int gameNum);
  void _OpenDallScene_();
  void _ChangeGraphics_();

  // The shown level for these points and the progress into the next level, as the level circle
  // shows it: content/tuning.json levels.shown (steps of 100 growing × 1.3, at most 101), a
  // scale of its own beside the unlock scale (docs/content.md).
  struct ShownLevel {
    int level = 1;
    float remaining = 0;
    float need = 100;
  };
  static ShownLevel ShownLevelFor(float levelPoints);
  static ShownLevel ShownLevelFor(float levelPoints, const content::LevelCurve& curve);
  static std::string LevelUpText(int level, int reward);
  // What the coins and points pills show for a number: whole up to four digits, then compact.
  static std::string CompactNumber(int64_t value);
  static void ShowNumber(pk::Text* text, int64_t value);
  // What the player is told once when the saved game was damaged: a new game, what could be
  // read back, or the backup.
  static const char* const kStoreRecoveredText;
  static const char* const kStoreSalvagedText;
  static const char* const kStoreFromBackupText;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  void CreatePufkin();
  void WriteNewGameDefaults();
  EmotionController* HolderEmotion() const;
  EyesController* HolderEyes() const;
  void Say(size_t clip);
  void ShowStoreRecovery();
  bool OpenInfo(const std::string& text, std::function<void()> ok);

  std::string coinsText_;
  std::string levelText_;
  std::string levelPointsText_;
  float levelCircle_ = 0;
  bool bestGraphics_ = true;
};

}  // namespace pufkin
