// The saved-state accessors: flag reading rules, key schemes and records.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/state/save_manager.h"
#include "tests/state/state_fixture.h"

namespace pufkin {
namespace {

using test::StateWorld;

// Checks the SaveManager accessors against the raw key-value store beneath them: a test writes
// through one side and reads through the other, so both the spelling of a key and the encoding of
// its value are pinned. The accessors are static and share one store pointer, so a test builds a
// StateWorld first, which puts a new in-memory store behind them. Plain flags run through a table,
// while the inverted flag, key builders, purchases and counters have tests of their own.
struct Flag {
  const char* key;
  bool (*get)();
  void (*set)(bool);
  bool absent;  // what an empty store reads
};

// The key is the raw name in the store and may differ from the accessor's, as chatAdmin does for
// adminMode. Renaming one would make values saved under the old name read as absent. isNewGame
// stays out because its stored value is inverted.
const Flag kFlags[] = {
    {"musicOn", SaveManager::musicOn, SaveManager::SetMusicOn, true},
    {"soundsOn", SaveManager::soundsOn, SaveManager::SetSoundsOn, true},
    {"subtitlesOn", SaveManager::subtitlesOn, SaveManager::SetSubtitlesOn, true},
    {"gameRated", SaveManager::gameRated, SaveManager::SetGameRated, false},
    {"ttopened", SaveManager::ttopened, SaveManager::SetTtopened, false},
    {"chatAdmin", SaveManager::adminMode, SaveManager::SetAdminMode, false},
    {"expilicit", SaveManager::expilicit, SaveManager::SetExpilicit, false},
    {"leaderboardShown", SaveManager::leaderboardShown, SaveManager::SetLeaderboardShown, false},
};

TEST(SaveManager, FlagsAreTrueOnlyForExactlyOne) {
  for (const Flag& f : kFlags) {
    SCOPED_TRACE(f.key);
    // A new world for each flag, so the next check sees a store where nothing has been written.
    StateWorld w;
    EXPECT_EQ(f.get(), f.absent);
    for (int stored : {1, 0, 2, -1}) {
      w.store->SetInt(f.key, stored);
      // For musicOn, a missing key gives true but a stored 0 gives false. The default must
      // therefore depend on the key being absent, since the store's GetInt returns 0 in both
      // cases.
      EXPECT_EQ(f.get(), stored == 1) << "stored " << stored;
    }
    f.set(true);
    EXPECT_EQ(w.store->GetInt(f.key), 1);
    f.set(false);
    EXPECT_EQ(w.store->GetInt(f.key), 0);
  }
}

// A stored 1 means the game is no longer new, so an absent key, which reads as 0, needs no special
// default to give true.
TEST(SaveManager, IsNewGameIsStoredInverted) {
  StateWorld w;
  EXPECT_TRUE(SaveManager::isNewGame());  // absent
  // Only the first pair names its type; the other braces take theirs from it, so it must stay
  // spelled out.
  for (auto [stored, isNew] : {std::pair{0, true}, {2, true}, {-1, true}, {1, false}}) {
    w.store->SetInt("isNewGame", stored);
    EXPECT_EQ(SaveManager::isNewGame(), isNew) << "stored " << stored;
  }
  SaveManager::SetIsNewGame(false);
  EXPECT_EQ(w.store->GetInt("isNewGame"), 1);
  SaveManager::SetIsNewGame(true);
  EXPECT_EQ(w.store->GetInt("isNewGame"), 0);
}

TEST(SaveManager, EmptyStoreReadsAsAFreshInstall) {
  StateWorld w;
  EXPECT_EQ(SaveManager::coinsCount(), 0);
  EXPECT_EQ(SaveManager::coinsAdsWatched(), 0);
  EXPECT_EQ(SaveManager::levelPoints(), 0.0f);
  EXPECT_EQ(SaveManager::SelectedBackground(), "");
  for (int t = 0; t < kClothTypeCount; ++t) EXPECT_EQ(SaveManager::GetAppliedCloth(static_cast<ClothType>(t)), "");
  // A getter that saved its default would turn an absent key into a stored one and raise this
  // count.
  EXPECT_EQ(w.store->size(), 0u);  // reading wrote nothing
}

TEST(SaveManager, KeysAreSpelledExactly) {
  StateWorld w;
  struct Case {
    std::string key;
    std::string expected;
  } cases[] = {
      {SaveManager::ProductKey(ProductTypen::Cloth, "Кросы"), "isclothboughtКросы"},
      {SaveManager::ProductKey(ProductTypen::Food, "Чупа Чупс"), "isfoodboughtЧупа Чупс"},
      {SaveManager::ProductKey(ProductTypen::Coins, "x"), "iscoinsboughtx"},
      {SaveManager::ProductKey(ProductTypen::Background, "Кирпичная стена"), "isbackgroundboughtКирпичная стена"},
      {SaveManager::TrickKey("Сальто"), "isBought_Сальто"},
      {SaveManager::QuestionKey("Вопросы 1"), "isBought_Вопросы 1"},
      {SaveManager::AdsCountKey("Шапка"), "adsCount_Шапка"},
      {SaveManager::AppliedKey(ClothType::Head), "appliedHead"},
      {SaveManager::AppliedKey(ClothType::Accessories), "appliedAccessories"},
      {SaveManager::AppliedKey(ClothType::Shirt), "appliedShirt"},
      {SaveManager::AppliedKey(ClothType::Legs), "appliedLegs"},
      {SaveManager::AppliedKey(ClothType::Foot), "appliedFoot"},
      {SaveManager::AppliedKey(ClothType::Background), "appliedBackground"},
      {SaveManager::FoodCountKey("Леденец"), "CandyCountЛеденец"},
  };
  // Names are appended unchanged, spaces and Cyrillic included. The store's keys are
  // case-sensitive, so even a changed capital would lose a saved record.
  for (const auto& c : cases) EXPECT_EQ(c.key, c.expected);

  // The builders alone don't prove that the writers use them, so these calls are read back by
  // literal key.
  SaveManager::BuyProduct(ProductTypen::Cloth, "Кросы");
  EXPECT_EQ(w.store->GetInt("isclothboughtКросы"), 1);
  SaveManager::SetSelectedBackground("Космос");
  EXPECT_EQ(w.store->GetString("selectedBackground"), "Космос");
  SaveManager::SetCoinsAdsWatched(3);
  EXPECT_EQ(w.store->GetInt("coinsAdsWatched"), 3);
}

TEST(SaveManager, PurchaseRecords) {
  StateWorld w;
  // The kind is part of the key: the same name as food and as cloth are two records.
  SaveManager::BuyProduct(ProductTypen::Food, "Торт");
  EXPECT_TRUE(SaveManager::IsProductBought(ProductTypen::Food, "Торт"));
  EXPECT_FALSE(SaveManager::IsProductBought(ProductTypen::Cloth, "Торт"));
  SaveManager::BuyProduct(ProductTypen::Food, "Торт");  // twice changes nothing
  EXPECT_EQ(w.store->GetInt("isfoodboughtТорт"), 1);
  w.store->SetInt("isfoodboughtТорт", 2);
  // As with the flags, only exactly 1 counts as bought.
  EXPECT_FALSE(SaveManager::IsProductBought(ProductTypen::Food, "Торт"));

  // Tricks and question lists share one record per name; products are separate.
  SaveManager::BuyTrick("Танец");
  // Both builders give isBought_Танец, so buying the trick also marks the question list of that
  // name.
  EXPECT_TRUE(SaveManager::IsQuestionBought("Танец"));
  EXPECT_FALSE(SaveManager::IsProductBought(ProductTypen::Cloth, "Танец"));
  SaveManager::BuyQuestion("Про школу");
  EXPECT_TRUE(SaveManager::IsTrickBought("Про школу"));
  EXPECT_FALSE(SaveManager::IsTrickBought("про школу"));  // names are case-sensitive
}

TEST(SaveManager, ClothesAdvertsAndFood) {
  StateWorld w;
  SaveManager::ApplyCloth(ClothType::Foot, "Кросы");
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Foot), "Кросы");
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Head), "");
  // An empty name takes the item off, and the slot then reads like one never set.
  SaveManager::ApplyCloth(ClothType::Foot, "");
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Foot), "");

  // 0 adverts left reads like a product never seen: the shop takes the catalogue's number then.
  SaveManager::SetAdsCount("Шапка", 0);
  EXPECT_EQ(SaveManager::GetAdsCount("Шапка"), SaveManager::GetAdsCount("Никогда"));
  SaveManager::SetAdsCount("Шапка", 3);
  EXPECT_EQ(SaveManager::GetAdsCount("Шапка"), 3);

  SaveManager::AddFoodItem("Леденец", 5);
  SaveManager::AddFoodItem("Леденец", 2);
  SaveManager::RemoveFoodItem("Леденец");
  // Adding accumulates and removing takes one: 5 + 2 - 1 = 6.
  EXPECT_EQ(SaveManager::GetFoodItemCount("Леденец"), 6);
  EXPECT_EQ(SaveManager::GetFoodItemCount("Торт"), 0);
}

TEST(SaveManager, NoValidationOnCounters) {
  StateWorld w;
  SaveManager::SetCoinsCount(-50);  // callers compute coins; nothing clamps
  EXPECT_EQ(SaveManager::coinsCount(), -50);
  SaveManager::SetLevelPoints(12.75f);
  EXPECT_EQ(w.store->GetFloat("levelPoints"), 12.75f);
  // The type matters because the store returns the default when a key is read as another type:
  // GetInt on a float gives 0.
  EXPECT_EQ(w.store->TypeOf("levelPoints"), pk::KeyValueStore::ValueType::Float);
  EXPECT_EQ(w.store->TypeOf("coinsCount"), pk::KeyValueStore::ValueType::Int);
}

TEST(SaveManager, StoreThatClosedReadsAsAbsent) {
  {
    StateWorld w;
    EXPECT_EQ(SaveManager::store(), w.store);
  }
  // StateWorld has no destructor that resets the pointer, so clearing it can't be left to the
  // fixture.
  EXPECT_EQ(SaveManager::store(), nullptr);  // gone with its world, never dangling
}

}  // namespace
}  // namespace pufkin
