#pragma once
// content/tuning.json: the numbers designers tune without touching code. The needs' drain times,
// what a new game starts with, and the two level scales (docs/content.md says why there are two).
//
//   {"needs":   {"spendSeconds": [Food, Shower, Smile, Sleep]},
//    "newGame": {"coins": 500, "clothes": [names...], "applied": [{"slot": "Foot", "cloth": name}...]},
//    "levels":  {"unlock": {"firstStep": 100, "growth": 1.2, "cap": 1000},
//                "shown":  {"firstStep": 100, "growth": 1.3, "cap": 101, "rewardPerLevel": 100}}}
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pk {
class Settings;
}

namespace pufkin::content {

inline constexpr const char* kTuningFile = "tuning.json";
// The needs in their saved order (ActionType Food..Sleep); messages name them.
inline constexpr std::array<const char*, 4> kNeedNames{"Food", "Shower", "Smile", "Sleep"};
// The wardrobe's slots as the save spells them (ClothType's names).
inline constexpr std::array<const char*, 6> kClothSlots{"Head", "Accessories", "Shirt", "Legs", "Foot", "Background"};

// The drain times the game uses when the file cannot give them.
inline constexpr std::array<int32_t, 4> kBuiltInSpendSeconds{14400, 28800, 10800, 57600};

// A level scale: level 1 costs `firstStep` points, each next level `growth` times the one before.
struct LevelCurve {
  float firstStep = 100.0f;
  float growth = 1.2f;
  int32_t cap = 1000;  // the unlock scale stops counting past it, the shown scale stays at it
};

struct AppliedCloth {
  std::string slot;   // one of kClothSlots
  std::string cloth;  // one of the new game's clothes
};

struct Tuning {
  // Seconds in which a full need drains to empty; each above 0.
  std::array<int32_t, 4> spendSeconds = kBuiltInSpendSeconds;
  // --- a new game
  int32_t startCoins = 500;
  std::vector<std::string> startClothes{"Кросы", "Черные штаны", "Очки Квадратгые", "Кирпичная стена", "Космом"};
  std::vector<AppliedCloth> appliedClothes{
      {"Foot", "Кросы"}, {"Legs", "Черные штаны"}, {"Accessories", "Очки Квадратгые"}, {"Background", "Кирпичная стена"}};
  // --- levels: unlocks go by `unlockLevel`, the room's badge and its reward by `shownLevel`
  LevelCurve unlockLevel{100.0f, 1.2f, 1000};
  LevelCurve shownLevel{100.0f, 1.3f, 101};
  int32_t rewardPerLevel = 100;  // coins for reaching a shown level: level × this
};

// Reads a tuning file; `shown` names it in messages (the path when empty). Fields that are
// missing or wrong keep their built-in values and are listed in the errors.
[[nodiscard]] Result<Tuning> ReadTuning(const std::string& path, const std::string& shown = {});
[[nodiscard]] Result<Tuning> ParseTuning(const nlohmann::json& doc, const std::string& shown);

// The tuning of a content folder, read once per folder; its errors are logged once.
const Tuning& TuningOf(const std::string& contentDir);
// The tuning the game plays by: the folder the last UseTuningOf named, else the build's own.
const Tuning& CurrentTuning();
void UseTuningOf(const pk::Settings& settings);

}  // namespace pufkin::content
