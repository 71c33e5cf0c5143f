// The shop's catalogue and pages by their rules: the sort and its tie, the page count and the
// paged grid, the tile states (lock, buy, stock badge), buying and its "Sale" line, and the
// catalogue files as the build checks them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ads/analytics.h"
#include "game/content/content_check.h"
#include "game/content/content_dir.h"
#include "game/content/shop_catalogue.h"
#include "game/shop/food_pictures.h"
#include "game/state/save_manager.h"
#include "tests/care/care_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin {
namespace {

using test::CareWorld;
using test::Food;

std::vector<std::string> Names(const std::vector<Product>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p.name);
  return out;
}

TEST(ShopCatalogue, SortsByLevelThenPriceAndTiesKeepCatalogueOrder) {
  // Level outranks price: b (level 2, 20 coins) comes before c (level 3, 5 coins). Within level 1,
  // a0 leads at 3 coins, while a1 and a2 tie at 10 and must stay in the order they are given here,
  // so the sort has to be stable.
  std::vector<Product> ps = {Food("b", 20, 0, 2), Food("a1", 10, 0, 1), Food("c", 5, 0, 3), Food("a2", 10, 0, 1),
                             Food("a0", 3, 0, 1)};
  SortByLevelThenPrice(ps);
  EXPECT_EQ(Names(ps), (std::vector<std::string>{"a0", "a1", "a2", "b", "c"}));
}

TEST(ShopCatalogue, PagesCountIsTheLastPageIndexWithoutExclusives) {
  struct Case {
    int ordinary, exclusive, pages;
  };
  // A page holds nine tiles and the result is the index of the last page, so 9 foods give 0, 10
  // and 18 give 1, and 20 give 2; an empty list also gives 0. In the last case 8 + 2 would spill
  // onto a second page if exclusives were counted, but the answer stays 0.
  for (Case c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{9, 0, 0}, Case{10, 0, 1}, Case{18, 0, 1}, Case{20, 0, 2}, Case{8, 2, 0}}) {
    std::vector<Product> ps;
    for (int i = 0; i < c.ordinary; ++i) ps.push_back(Food("f" + std::to_string(i), i, 0));
    for (int i = 0; i < c.exclusive; ++i) {
      ps.push_back(Food("x" + std::to_string(i), i, 0));
      ps.back().exclusive = true;
    }
    EXPECT_EQ(ProductShop::PagesCount(ps), c.pages) << c.ordinary << " + " << c.exclusive << " exclusive";
  }
}

std::vector<Product> Numbered(int n) {
  std::vector<Product> ps;
  // Prices rise with the index, so the shop's sort leaves the foods in name order and a tile's
  // place can be worked out from its number.
  for (int i = 0; i < n; ++i) ps.push_back(Food("f" + std::to_string(i), i + 1, 0));
  return ps;
}

TEST(ShopPages, TwentyFoodsMakeTwoFullPagesAndTwoTilesWithArrowsToMatch) {
  CareWorld w(Numbered(20));
  w.shop->Open();
  w.shop->_ChangePage_(0);
  w.Frame();
  ProductShop* page = w.shop->Page(ProductTypen::Food);
  ASSERT_NE(page, nullptr);
  struct Step {
    int tiles;
    bool prev, next;
  };
  // The twenty foods split as 9 + 9 + 2. The back arrow is hidden on the first page and the
  // forward arrow on the last.
  const Step steps[] = {{9, false, true}, {9, true, true}, {2, true, false}};
  for (int i = 0; i < 3; ++i) {
    w.Frame();  // old tiles go at the end of a frame
    EXPECT_EQ(page->pageNum, i);
    EXPECT_EQ(page->productObjects.size(), static_cast<size_t>(steps[i].tiles)) << "page " << i;
    EXPECT_EQ(w.shop->prevArrow.Get()->activeSelf(), steps[i].prev) << "page " << i;
    EXPECT_EQ(w.shop->nextArrow.Get()->activeSelf(), steps[i].next) << "page " << i;
    // Turned only twice, so the loop ends with the last page still open for the check below.
    if (i < 2) w.shop->_ChangeProductPage_(1);
  }
  // The first two pages take f0 to f17, so the third begins with f18.
  EXPECT_EQ(page->productObjects.front().Get()->prod.name, "f18");
}

TEST(ShopPages, AnExclusiveTakesATileOnlyOnceOwned) {
  std::vector<Product> ps = Numbered(3);
  ps[1].exclusive = true;
  CareWorld w(ps);
  w.shop->Open();
  w.Frame();
  ProductShop* page = w.shop->Page(ProductTypen::Food);
  EXPECT_EQ(page->productObjects.size(), 2u);
  // Ownership is written straight into the save, not through a tile, so the page has to be rebuilt
  // by hand with InitProducts before it can show f1.
  SaveManager::BuyProduct(ProductTypen::Food, "f1");
  page->InitProducts();
  w.Frame();
  ASSERT_EQ(page->productObjects.size(), 3u);
  // Once owned, the exclusive stands at its sorted place between f0 and f2, not at the end.
  EXPECT_EQ(page->productObjects[1].Get()->prod.name, "f1");
}

// Finds a tile by product name on the food page as currently built, or returns null. Turning the
// page replaces the tiles, so a pointer from here should not be kept across that.
ProductObject* Tile(CareWorld& w, const std::string& name) {
  for (auto& h : w.shop->Page(ProductTypen::Food)->productObjects)
    if (ProductObject* t = h.Get(); t && t->prod.name == name) return t;
  return nullptr;
}

TEST(ShopTiles, LevelLockGreysTheTileAndTellsTheLevelNeeded) {
  // Level 2 needs more than 100 points on the unlock scale.
  CareWorld w({Food("easy", 10, 0, 2), Food("hard", 10, 0, 3)});
  // 150 points put the player at level 2, so "easy" (level 2) sits exactly on the limit and "hard"
  // (level 3) is one level above it.
  SaveManager::SetLevelPoints(150);
  ASSERT_EQ(ValuesController::GetLevel(), 2);
  w.shop->Open();
  w.Frame();
  ProductObject* hard = Tile(w, "hard");
  ProductObject* easy = Tile(w, "easy");
  ASSERT_TRUE(hard && easy);
  EXPECT_TRUE(hard->buttonLevelLock.Get()->activeSelf());
  EXPECT_FALSE(hard->buttonBuy.Get()->activeSelf());
  EXPECT_EQ(hard->levelNeededText.Get()->text, "3 уровень");
  EXPECT_EQ(hard->tileImage.Get()->saturation, 0);
  // Needing exactly the player's level is not a lock.
  EXPECT_FALSE(easy->buttonLevelLock.Get()->activeSelf());
  EXPECT_TRUE(easy->buttonBuy.Get()->activeSelf());
  // Choosing a locked tile still responds: it opens the dialog with the level needed and adds
  // nothing to the stock.
  hard->_Chooose_();
  EXPECT_TRUE(test::RoomWorld::IsOpen(*w.dialog));
  EXPECT_EQ(test::RoomWorld::DialogText(*w.dialog), "Нужно достигнуть 3 уровня");
  EXPECT_EQ(SaveManager::GetFoodItemCount("hard"), 0);
}

TEST(ShopTiles, BuyingAFoodTwiceAddsToItsStockAndKeepsTheBuyButton) {
  pk::test::TempDir dir;
  CareWorld w({Food("Яблоко", 40, 10)});
  SaveManager::SetCoinsCount(100);
  // The directory goes into the settings before UseDataDir, which is given just the world and has
  // to find the path there.
  w.world.settings().Set("app.dataDir", dir.path());
  Analytics::UseDataDir(w.world);
  w.shop->Open();
  w.Frame();
  ProductObject* t = Tile(w, "Яблоко");
  ASSERT_NE(t, nullptr);
  // The stock badge stays hidden while none are owned.
  EXPECT_FALSE(t->countObject.Get()->activeSelf());
  t->_Chooose_();
  t->_Chooose_();
  EXPECT_EQ(SaveManager::GetFoodItemCount("Яблоко"), 2);
  // Two purchases at 40 leave 100 - 80 = 20 coins, which is too little for the third one tried
  // below.
  EXPECT_EQ(SaveManager::coinsCount(), 20);
  EXPECT_TRUE(t->buttonBuy.Get()->activeSelf());
  EXPECT_TRUE(t->countObject.Get()->activeSelf());
  EXPECT_EQ(t->countText.Get()->text, "2");
  EXPECT_EQ(w.shop->coinsCount.Get()->text, "20");
  // A third does not fit the purse: nothing changes but the message.
  t->_Chooose_();
  EXPECT_EQ(SaveManager::GetFoodItemCount("Яблоко"), 2);
  EXPECT_EQ(SaveManager::coinsCount(), 20);
  EXPECT_EQ(test::RoomWorld::DialogText(*w.dialog), "Недостаточно монет.");
  // Each purchase is one analytics line.
  std::ifstream lines(dir / "analytics.jsonl");
  // The log is read while Analytics is still in use, so the lines must already have reached the
  // file by now.
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["event"], "Sale");
    EXPECT_EQ(j["params"]["category"], "Food");
    EXPECT_EQ(j["params"]["name"], "Яблоко");
    // The flag is logged as the string "false", not as a JSON boolean.
    EXPECT_EQ(j["params"]["byAds"], "false");
    ++n;
  }
  // Three choices but two lines: the refused purchase is not logged.
  EXPECT_EQ(n, 2);
  // Analytics is reached through static calls, so it is detached before this test's world and
  // temporary directory are destroyed.
  Analytics::StopUsing(w.world);
}

TEST(ShopTiles, ABoughtBackgroundShowsNoButtonAndGoesOnTheWall) {
  Product wall;
  wall.type = ProductTypen::Background;
  wall.name = "Пляж";
  wall.price = 200;
  CareWorld w({}, {wall});
  SaveManager::SetCoinsCount(500);
  std::vector<std::string> applied;
  // The hook records names in place of changing a wall, so the test can count how often a
  // background is applied.
  w.shop->applyBackground = [&](const std::string& n) { applied.push_back(n); };
  w.shop->Open();
  w.shop->_ChangePage_(static_cast<int>(ProductTypen::Background));
  w.Frame();
  ProductObject* t = w.shop->Page(ProductTypen::Background)->productObjects.at(0).Get();
  t->_Chooose_();
  EXPECT_TRUE(SaveManager::IsProductBought(ProductTypen::Background, "Пляж"));
  EXPECT_EQ(SaveManager::coinsCount(), 300);
  EXPECT_EQ(SaveManager::SelectedBackground(), "Пляж");
  // Unlike a food, which can be bought again and again, an owned background loses its buy button.
  EXPECT_FALSE(t->buttonBuy.Get()->activeSelf());
  EXPECT_FALSE(t->buttonLevelLock.Get()->activeSelf());
  // Choosing it again keeps it selected and costs nothing.
  t->_Chooose_();
  EXPECT_EQ(SaveManager::coinsCount(), 300);
  EXPECT_EQ(SaveManager::SelectedBackground(), "Пляж");
  // Both choices reach the hook, the second one too, although it buys nothing.
  EXPECT_EQ(applied, (std::vector<std::string>{"Пляж", "Пляж"}));
}

// --- the catalogue files

std::string WriteFile(const pk::test::TempDir& dir, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned. Calls with the same directory overwrite the same file.
  std::ofstream(dir / "f.json") << text;
  return dir / "f.json";
}

TEST(ShopCatalogueFiles, BadEntriesAreNamedAndLeftOut) {
  pk::test::TempDir dir;
  struct Case {
    const char* entry;
    const char* message;  // part of the one error
  };
  // The first entry is valid and has an empty message. The others each break it in one place,
  // which is why exactly one error is expected.
  const Case cases[] = {
      {R"({"name": "A", "price": 5, "level": 1, "points": 10, "picture": {"kind": "apple"}})", ""},
      {R"({"price": 5, "level": 1, "points": 10, "picture": {"kind": "apple"}})", "field name: missing"},
      {R"({"name": "A", "price": -1, "level": 1, "points": 10, "picture": {"kind": "apple"}})", "field price"},
      {R"({"name": "A", "price": 5, "level": 0, "points": 10, "picture": {"kind": "apple"}})", "field level"},
      {R"({"name": "A", "price": 5, "level": 1, "picture": {"kind": "apple"}})", "field points: missing"},
      {R"({"name": "A", "price": 5, "level": 1, "points": 10, "picture": {"kind": "sock"}})", "unknown picture kind sock"},
      {R"({"name": "A", "price": 5, "level": 1, "points": 10, "picture": {"kind": "apple", "colors": ["red"]}})",
       "#RRGGBB"},
  };
  for (const Case& c : cases) {
    auto r = content::ReadFoods(WriteFile(dir, std::string(R"({"products": [)") + c.entry + "]}"), "foods.json");
    if (c.message[0] == 0) {
      EXPECT_TRUE(r.ok()) << c.entry;
      EXPECT_EQ(r.value.size(), 1u);
      continue;
    }
    // Stops the test here if the count is wrong, since errors[0] is read next.
    ASSERT_EQ(r.errors.size(), 1u) << c.entry;
    EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
    EXPECT_NE(r.errors[0].find("products[0]"), std::string::npos) << r.errors[0];
    EXPECT_TRUE(r.value.empty());
  }
  auto dup = content::ReadFoods(
      WriteFile(dir, R"({"products": [{"name": "A", "price": 1, "level": 1, "points": 1, "picture": {"kind": "pie"}},
                                      {"name": "A", "price": 2, "level": 1, "points": 1, "picture": {"kind": "pie"}}]})"));
  ASSERT_EQ(dup.errors.size(), 1u);
  EXPECT_NE(dup.errors[0].find("duplicate name A"), std::string::npos);
  // A repeated name costs one entry, not the whole catalogue: one A is still returned.
  EXPECT_EQ(dup.value.size(), 1u);
}

TEST(ShopCatalogueFiles, TheGamesCatalogueIsCleanFullAndPaintable) {
  const std::string dir = content::BuiltInDir();
  auto foods = content::ReadFoods(dir + "/shop/foods.json");
  auto walls = content::ReadBackgrounds(dir + "/shop/backgrounds.json");
  EXPECT_TRUE(foods.ok()) << (foods.errors.empty() ? "" : foods.errors[0]);
  EXPECT_TRUE(walls.ok()) << (walls.errors.empty() ? "" : walls.errors[0]);
  // These are lower limits, so adding products needs no change here.
  EXPECT_GE(foods.value.size(), 30u);
  EXPECT_GE(walls.value.size(), 8u);
  // Every kind the files may name has a painter, and a painted food is not empty.
  const auto painted = PaintedFoodKinds();
  // The kinds accepted in the files and the kinds with a painter come from two separate lists. A
  // kind added to the first without a painter fails here.
  for (const std::string& kind : content::FoodPictureKinds()) {
    EXPECT_NE(std::find(painted.begin(), painted.end(), kind), painted.end()) << kind;
    auto tex = PaintFood({kind, {}}, 64);
    int opaque = 0;
    // Pixels take four bytes with alpha last, so starting at 3 and stepping by 4 visits the alpha
    // values. Those above 200 count as opaque.
    for (size_t i = 3; i < tex->pixels().size(); i += 4) opaque += tex->pixels()[i] > 200;
    // More than an eighth of the picture must be opaque: over 512 of its 4096 pixels.
    EXPECT_GT(opaque, 64 * 64 / 8) << kind;
  }
}

}  // namespace
}  // namespace pufkin
