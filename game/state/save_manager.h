#pragma once
// Typed access to the saved state. Every key of the game is spelled here or next to its one
// owner; the store itself (engine/store) only knows keys and values.
//
// The store is set once at start by the app (or by a test): SaveManager::SetStore(&store). Using
// SaveManager without a living store is a wiring mistake and trips an assertion.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "game/state/types.h"

namespace pk {
class KeyValueStore;
}

namespace pufkin {

// Counters are plain 32-bit ints in the saved state. Sums wrap around like the ints they are
// stored as, instead of being undefined.
inline int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

class SaveManager {
 public:
  SaveManager() = delete;

  static void SetStore(pk::KeyValueStore* store);
  // The store in use, or null when none was set or it has closed.
  static pk::KeyValueStore* store();

  // --- counters
  static int32_t coinsCount();
  static void SetCoinsCount(int32_t value);
  static int32_t coinsAdsWatched();
  static void SetCoinsAdsWatched(int32_t value);
  static float levelPoints();
  // Stores the points, then announces them: the room refreshes its level display and may pay
  // the level-up reward (MainController::UpdateLevelPoints); elsewhere nobody listens.
  static void SetLevelPoints(float value);
  static inline pk::Event<> levelPointsChanged;

  // --- flags (an int: true only when exactly 1)
  static bool musicOn();  // absent: true
  static void SetMusicOn(bool value);
  static bool soundsOn();  // absent: true
  static void SetSoundsOn(bool value);
  static bool subtitlesOn();  // Pufkin's speech bubble; absent: true
  static void SetSubtitlesOn(bool value);
  static bool gameRated();
  static void SetGameRated(bool value);
  static bool ttopened();
  static void SetTtopened(bool value);
  // Stored inverted: "isNewGame" holds 1 once the new-game defaults are written.
  static bool isNewGame();
  static void SetIsNewGame(bool value);
  static bool adminMode();  // "chatAdmin"
  static void SetAdminMode(bool value);
  static bool expilicit();
  static void SetExpilicit(bool value);
  static bool leaderboardShown();
  static void SetLeaderboardShown(bool value);
  static std::string SelectedBackground();  // "selectedBackground"
  static void SetSelectedBackground(std::string_view name);

  // --- per-item records; names exactly as the catalogues spell them
  static bool IsTrickBought(std::string_view trickName);
  static void BuyTrick(std::string_view trickName);
  static bool IsQuestionBought(std::string_view questionName);
  static void BuyQuestion(std::string_view questionName);
  static bool IsProductBought(ProductTypen prodType, std::string_view prodName);
  static void BuyProduct(ProductTypen prodType, std::string_view prodName);
  static int32_t GetAdsCount(std::string_view clothName);
  static void SetAdsCount(std::string_view clothName, int32_t adsCount);
  static std::string GetAppliedCloth(ClothType type);
  static void ApplyCloth(ClothType type, std::string_view clothName);  // "" takes it off
  static int32_t GetFoodItemCount(std::string_view candyName);
  static void AddFoodItem(std::string_view candyName, int32_t count);
  static void RemoveFoodItem(std::string_view candyName);  // unchecked: callers remove shown stock

  // --- key schemes
  static std::string TrickKey(std::string_view trickName);        // "isBought_" + name
  static std::string QuestionKey(std::string_view questionName);  // the same prefix as tricks
  static std::string ProductKey(ProductTypen prodType, std::string_view prodName);  // "is{type}bought{name}"
  static std::string AdsCountKey(std::string_view clothName);     // "adsCount_" + name
  static std::string AppliedKey(ClothType type);                  // "applied" + slot name
  static std::string FoodCountKey(std::string_view candyName);    // "CandyCount" + name

  // --- raw accessors, for the keys that other components own by their literal names
  static void SetInt(std::string_view key, int32_t value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);
  static void SetBool(std::string_view key, bool value);  // 1 or 0
  static int32_t GetInt(std::string_view key);
  // The same int keys, for values that outgrow 32 bits (the needs' timestamps past 2038).
  static void SetInt64(std::string_view key, int64_t value);
  static int64_t GetInt64(std::string_view key);
  static float GetFloat(std::string_view key);
  static std::string GetString(std::string_view key);
  // Present: whether it holds exactly 1. Absent: firstTrue.
  static bool GetBool(std::string_view key, bool firstTrue);
  static bool HasKey(std::string_view key);
};

}  // namespace pufkin
