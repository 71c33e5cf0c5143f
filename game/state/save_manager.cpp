/*
 * Maps the game's named values onto keys of one key-value store. Apart from the levelPointsChanged
 * event, the only state is the serial of the current store, which is looked up again on each
 * access. Named accessors build their key and go through the raw ones, which reach the store
 * through Store(). SetStore therefore has to come before any read or write; only store() may be
 * called without a living store. Key spellings are the save format, so changing one cuts existing
 * saves off from their value.
 */
#include "game/state/save_manager.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"

namespace pufkin {

namespace {

// The serial, not the pointer: a store closes with its world, and a static must not dangle.
uint64_t storeSerial = 0;

// Callers should use the reference at once and not keep it, because it is valid only while the
// store's world is open.
pk::KeyValueStore& Store() {
  pk::KeyValueStore* s = pk::KeyValueStore::Live(storeSerial);
  PK_ASSERT(s, "SaveManager has no living store: call SaveManager::SetStore at start");
  return *s;
}

}  // namespace

// Null puts the serial back to 0, the same state as before any store was set.
void SaveManager::SetStore(pk::KeyValueStore* store) { storeSerial = store ? store->serial() : 0; }
// The lookup that does not assert: it returns null instead, which the sound switches and the
// room's recovery message use to detect a scene without saved state.
pk::KeyValueStore* SaveManager::store() { return pk::KeyValueStore::Live(storeSerial); }

// --- raw accessors

void SaveManager::SetInt(std::string_view key, int32_t value) { Store().SetInt(key, value); }
void SaveManager::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
void SaveManager::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
// Flags share the int format, so code reading the store directly, like the sound switches, can
// test for 1.
void SaveManager::SetBool(std::string_view key, bool value) { Store().SetInt(key, value ? 1 : 0); }
int32_t SaveManager::GetInt(std::string_view key) { return Store().GetInt(key); }
void SaveManager::SetInt64(std::string_view key, int64_t value) { Store().SetInt64(key, value); }
int64_t SaveManager::GetInt64(std::string_view key) { return Store().GetInt64(key); }
float SaveManager::GetFloat(std::string_view key) { return Store().GetFloat(key); }
std::string SaveManager::GetString(std::string_view key) { return Store().GetString(key); }
// firstTrue counts only while the key is absent. A stored 0 or 2 reads as false even when
// firstTrue is true.
bool SaveManager::GetBool(std::string_view key, bool firstTrue) {
  pk::KeyValueStore& s = Store();
  return s.HasKey(key) ? s.GetInt(key) == 1 : firstTrue;
}
bool SaveManager::HasKey(std::string_view key) { return Store().HasKey(key); }

// --- counters and flags

int32_t SaveManager::coinsCount() { return GetInt("coinsCount"); }
void SaveManager::SetCoinsCount(int32_t value) { SetInt("coinsCount", value); }
int32_t SaveManager::coinsAdsWatched() { return GetInt("coinsAdsWatched"); }
void SaveManager::SetCoinsAdsWatched(int32_t value) { SetInt("coinsAdsWatched", value); }
float SaveManager::levelPoints() { return GetFloat("levelPoints"); }
// The value is stored before the event goes out, so a listener that calls levelPoints() reads the
// new points.
void SaveManager::SetLevelPoints(float value) {
  SetFloat("levelPoints", value);
  levelPointsChanged.Publish();
}

bool SaveManager::musicOn() { return GetBool("musicOn", true); }
void SaveManager::SetMusicOn(bool value) { SetBool("musicOn", value); }
bool SaveManager::soundsOn() { return GetBool("soundsOn", true); }
void SaveManager::SetSoundsOn(bool value) { SetBool("soundsOn", value); }
bool SaveManager::subtitlesOn() { return GetBool("subtitlesOn", true); }
void SaveManager::SetSubtitlesOn(bool value) { SetBool("subtitlesOn", value); }
bool SaveManager::gameRated() { return GetBool("gameRated", false); }
void SaveManager::SetGameRated(bool value) { SetBool("gameRated", value); }
bool SaveManager::ttopened() { return GetBool("ttopened", false); }
void SaveManager::SetTtopened(bool value) { SetBool("ttopened", value); }
// On a fresh store the key is absent, GetBool gives false and the negation makes it a new game.
// SetIsNewGame(false) stores 1, which reads back as not new. The absent default has to stay false,
// or a first run would miss its starting coins and clothes.
bool SaveManager::isNewGame() { return !GetBool("isNewGame", false); }
void SaveManager::SetIsNewGame(bool value) { SetBool("isNewGame", !value); }
// The key differs from the method name; saves hold this flag under "chatAdmin".
bool SaveManager::adminMode() { return GetBool("chatAdmin", false); }
void SaveManager::SetAdminMode(bool value) { SetBool("chatAdmin", value); }
bool SaveManager::expilicit() { return GetBool("expilicit", false); }
void SaveManager::SetExpilicit(bool value) { SetBool("expilicit", value); }
bool SaveManager::leaderboardShown() { return GetBool("leaderboardShown", false); }
void SaveManager::SetLeaderboardShown(bool value) { SetBool("leaderboardShown", value); }
std::string SaveManager::SelectedBackground() { return GetString("selectedBackground"); }
void SaveManager::SetSelectedBackground(std::string_view name) { SetString("selectedBackground", name); }

// --- keys

std::string SaveManager::TrickKey(std::string_view trickName) { return "isBought_" + std::string(trickName); }
// Builds the same key as TrickKey for the same name, so a trick and a question need different
// names to have separate purchase records.
std::string SaveManager::QuestionKey(std::string_view questionName) {
  return "isBought_" + std::string(questionName);
}
// Only the type is lower-cased; the product name goes in byte for byte, so it must match the
// catalogue exactly. Cloth with "Кросы" gives "isclothboughtКросы".
std::string SaveManager::ProductKey(ProductTypen prodType, std::string_view prodName) {
  std::string type = ToString(prodType);
  // The cast to unsigned char is needed because std::tolower is undefined for negative char values
  // other than EOF.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "is" + type + "bought" + std::string(prodName);
}
std::string SaveManager::AdsCountKey(std::string_view clothName) { return "adsCount_" + std::string(clothName); }
// One key per slot, such as "appliedFoot", so applying a second item to a slot replaces the first.
std::string SaveManager::AppliedKey(ClothType type) { return "applied" + ToString(type); }
std::string SaveManager::FoodCountKey(std::string_view candyName) { return "CandyCount" + std::string(candyName); }

// --- records

bool SaveManager::IsTrickBought(std::string_view trickName) { return GetInt(TrickKey(trickName)) == 1; }
void SaveManager::BuyTrick(std::string_view trickName) { SetInt(TrickKey(trickName), 1); }
bool SaveManager::IsQuestionBought(std::string_view questionName) { return GetInt(QuestionKey(questionName)) == 1; }
void SaveManager::BuyQuestion(std::string_view questionName) { SetInt(QuestionKey(questionName), 1); }
// Owned means exactly 1 under the product key. The type is part of that key, so one name can be
// owned as Cloth and not as Background.
bool SaveManager::IsProductBought(ProductTypen prodType, std::string_view prodName) {
  return GetInt(ProductKey(prodType, prodName)) == 1;
}
void SaveManager::BuyProduct(ProductTypen prodType, std::string_view prodName) {
  SetInt(ProductKey(prodType, prodName), 1);
}
int32_t SaveManager::GetAdsCount(std::string_view clothName) { return GetInt(AdsCountKey(clothName)); }
void SaveManager::SetAdsCount(std::string_view clothName, int32_t adsCount) { SetInt(AdsCountKey(clothName), adsCount); }
std::string SaveManager::GetAppliedCloth(ClothType type) { return GetString(AppliedKey(type)); }
void SaveManager::ApplyCloth(ClothType type, std::string_view clothName) { SetString(AppliedKey(type), clothName); }
int32_t SaveManager::GetFoodItemCount(std::string_view candyName) { return GetInt(FoodCountKey(candyName)); }
// Adds to the stored count rather than replacing it: 3 in stock plus 2 stores 5. A negative count
// takes items away.
void SaveManager::AddFoodItem(std::string_view candyName, int32_t count) {
  std::string key = FoodCountKey(candyName);
  SetInt(key, WrappingAdd(GetInt(key), count));
}
void SaveManager::RemoveFoodItem(std::string_view candyName) {
  std::string key = FoodCountKey(candyName);
  // The sum is done unsigned, where -1 is 4294967295: 3 plus that wraps to 2.
  SetInt(key, WrappingAdd(GetInt(key), -1));
}

}  // namespace pufkin
