// The wardrobe's rules over a real Pufkin built from his template: one product per type, owned
// versus applied, previews, prices and levels, the arrows, and saved names that no longer exist.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/character/pufkin_clothes.h"
#include "game/character/pufkin_template.h"
#include "game/shop/new_shop.h"
#include "game/state/save_manager.h"
#include "game/ui/window_dialog.h"
#include "tests/state/state_fixture.h"

namespace pufkin {
namespace {

class Wardrobe : public ::testing::Test {
 protected:
  void SetUp() override {
    pk::AudioOptions o;
    o.output = pk::AudioOptions::Output::None;
    w.world.AddService(std::make_unique<pk::Audio>(w.world, o));
  }

  // Pufkin (his clothes show on his first frame), the dialog and the wardrobe, closed.
  void Build() {
    pufkin = w.world.Instantiate("Pufkin", pk::Template(BuildPufkin));
    clothes = pufkin->GetComponent<PufkinClothes>();
    w.world.Instantiate("WindowDialog", [&](pk::Object& root) {
      root.SetActive(false);
      dialog = root.AddComponent<WindowDialog>();
      dialog->dialogText = w.world.CreateObject("Text", &root)->AddComponent<pk::Text>();
    });
    w.world.Instantiate("Wardrobe", [&](pk::Object& root) {
      root.SetActive(false);
      shop = root.AddComponent<NewShop>();
      auto text = [&](const char* n) { return w.world.CreateObject(n, &root)->AddComponent<pk::Text>(); };
      shop->clothTypeText = text("Type");
      shop->clothNameText = text("Name");
      shop->clothPriceText = text("Price");
      for (auto* h : {&shop->buyButton, &shop->applyButton, &shop->unapplyButton, &shop->arrowPrev, &shop->arrowNext,
                      &shop->arrowTypePrev, &shop->arrowTypeNext})
        *h = w.world.CreateObject("Control", &root);
    });
    w.Frame();
  }
  void Open() {
    shop->object().SetActive(true);
    w.Frame();
  }
  ClothProduct* Find(const std::string& name) {
    for (ClothProduct& p : clothes->clothProducts)
      if (p.prodName == name) return &p;
    return nullptr;
  }
  bool Shown(const std::string& name) {
    ClothProduct* p = Find(name);
    return p && p->productObject && p->productObject->activeSelf();
  }
  bool On(const pk::Handle<pk::Object>& h) { return h && h->activeSelf(); }
  std::string Said() { return dialog->object().activeSelf() ? dialog->dialogText->text : ""; }

  test::StateWorld w;
  pk::Object* pufkin = nullptr;
  PufkinClothes* clothes = nullptr;
  WindowDialog* dialog = nullptr;
  NewShop* shop = nullptr;
};

TEST_F(Wardrobe, TheCatalogueHasEveryTypeAndEachPieceHangsOnPufkin) {
  Build();
  ASSERT_GE(clothes->clothProducts.size(), 30u);
  int perType[kClothTypeCount] = {};
  for (const ClothProduct& p : clothes->clothProducts) {
    ++perType[static_cast<int>(p.clothType)];
    SCOPED_TRACE(p.prodName);
    if (p.clothType == ClothType::Background) {
      EXPECT_EQ(p.productSceneName, p.prodName);  // the room's look of that name
      continue;
    }
    ASSERT_TRUE(p.productObject);
    EXPECT_TRUE(p.productObject->IsChildOf(*pufkin)) << "follows his bones";
    EXPECT_FALSE(p.productObject->activeSelf());  // nothing is applied in an empty save
  }
  for (int t = 0; t < kClothTypeCount; ++t) EXPECT_GE(perType[t], 5) << ToString(static_cast<ClothType>(t));
  // The new game's clothes are catalogue products, spelled the same.
  for (const char* name : {"Кросы", "Черные штаны", "Очки Квадратгые", "Кирпичная стена", "Космом"})
    EXPECT_NE(Find(name), nullptr) << name;
}

TEST_F(Wardrobe, AppliedProductsShowWhenHeIsMadeAndStaleNamesAreIgnored) {
  SaveManager::BuyProduct(ProductTypen::Cloth, "Кепка");
  SaveManager::ApplyCloth(ClothType::Head, "Кепка");
  SaveManager::ApplyCloth(ClothType::Foot, "Кросы");
  SaveManager::ApplyCloth(ClothType::Shirt, "Старая майка");  // no longer in the catalogue
  Build();
  EXPECT_TRUE(Shown("Кепка"));
  EXPECT_TRUE(Shown("Кросы"));  // applied counts, whether or not it is owned
  EXPECT_TRUE(Find("Кросы")->productObject2->activeSelf());  // the other shoe
  for (const ClothProduct& p : clothes->clothProducts) {
    if (p.clothType == ClothType::Shirt) {
      EXPECT_FALSE(Shown(p.prodName)) << p.prodName;
    }
  }
  // The wardrobe on that type starts at its first product; the rest of the save is untouched.
  Open();
  shop->_ChangeTypeTo_(static_cast<int>(ClothType::Shirt));
  EXPECT_EQ(shop->currentClothNum, 0);
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Head), "Кепка");
}

TEST_F(Wardrobe, OpeningBrowsingAndLeavingUndoPreviews) {
  Build();
  Open();
  EXPECT_EQ(shop->clothTypeText->text, "Голова");
  const std::string first = shop->currentProduct.prodName;
  EXPECT_EQ(first, "Кепка");
  EXPECT_FALSE(Shown(first));  // not owned: not previewed on opening
  EXPECT_TRUE(On(shop->buyButton));
  EXPECT_FALSE(On(shop->applyButton) || On(shop->unapplyButton));
  EXPECT_FALSE(On(shop->arrowPrev));
  EXPECT_TRUE(On(shop->arrowNext));
  EXPECT_FALSE(On(shop->arrowTypePrev));

  shop->ChangeClothProduct(1);
  const std::string second = shop->currentProduct.prodName;
  EXPECT_TRUE(Shown(second));  // the preview
  EXPECT_FALSE(Shown(first));
  shop->_ChangeTypeTo_(1);
  EXPECT_FALSE(Shown(second));  // a type change undoes it
  shop->_ChangeTypeTo_(0);
  shop->ChangeClothProduct(1);
  shop->object().SetActive(false);  // leaving undoes it too
  EXPECT_FALSE(Shown(second));

  // The ends: the last product hides the next arrow, the last type the next-type arrow.
  Open();
  const int count = static_cast<int>(shop->ProductsOfType().size());
  for (int i = 0; i < count + 2; ++i) shop->ChangeClothProduct(1);
  EXPECT_EQ(shop->currentClothNum, count - 1);
  EXPECT_FALSE(On(shop->arrowNext));
  EXPECT_TRUE(On(shop->arrowPrev));
  shop->_ChangeTypeTo_(kClothTypeCount - 1);
  EXPECT_EQ(shop->clothTypeText->text, "Локация");
  EXPECT_FALSE(On(shop->arrowTypeNext));
  EXPECT_TRUE(On(shop->arrowTypePrev));
}

TEST_F(Wardrobe, BuyingChecksCoinsAndLevelThenPutsItOn) {
  Build();
  Open();
  ClothProduct* cap = Find("Кепка");
  struct Case {
    const char* what;
    int32_t coins;
    float levelPoints;
    const char* said;  // empty: bought
  } cases[] = {
      {"one coin short", cap->price - 1, 0, NewShop::kNotEnoughCoins},
      {"exactly the price", cap->price, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveManager::SetCoinsCount(c.coins);
    shop->_ChangeTypeTo_(0);
    shop->_Buy_();
    if (*c.said) {
      EXPECT_EQ(Said(), c.said);
      EXPECT_FALSE(cap->IsBought());
      EXPECT_EQ(SaveManager::coinsCount(), c.coins);
      dialog->_OK_();
    } else {
      EXPECT_TRUE(cap->IsBought());
      EXPECT_EQ(SaveManager::coinsCount(), 0);
      EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Head), "Кепка");  // on at once
      EXPECT_TRUE(Shown("Кепка"));
      EXPECT_TRUE(On(shop->unapplyButton));
      EXPECT_FALSE(On(shop->buyButton));
    }
  }

  // A product above the player's level is refused however rich he is.
  ClothProduct* crown = Find("Королевская корона");
  ASSERT_GT(crown->level, 1);
  SaveManager::SetCoinsCount(100000);
  shop->_ChangeTypeTo_(0);
  while (shop->currentProduct.prodName != crown->prodName) shop->ChangeClothProduct(1);
  shop->_Buy_();
  EXPECT_NE(Said().find("уровне"), std::string::npos) << Said();
  EXPECT_FALSE(crown->IsBought());
  EXPECT_EQ(SaveManager::coinsCount(), 100000);
  dialog->_OK_();
  SaveManager::SetLevelPoints(100000);  // far past every level
  shop->_Buy_();
  EXPECT_TRUE(crown->IsBought());
  EXPECT_EQ(SaveManager::coinsCount(), 100000 - crown->price);
  // Buying the crown took the cap off: one product per type.
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Head), crown->prodName);
  shop->_ChangeTypeTo_(1);
  shop->_ChangeTypeTo_(0);
  EXPECT_FALSE(Shown("Кепка"));
  EXPECT_TRUE(Shown(crown->prodName));
}

TEST_F(Wardrobe, ApplyAndTakeOffKeepOneProductPerType) {
  for (const char* n : {"Кросы", "Ласты"}) SaveManager::BuyProduct(ProductTypen::Cloth, n);
  SaveManager::ApplyCloth(ClothType::Foot, "Кросы");
  SaveManager::BuyProduct(ProductTypen::Cloth, "Кирпичная стена");
  SaveManager::ApplyCloth(ClothType::Background, "Кирпичная стена");
  Build();
  Open();
  shop->_ChangeTypeTo_(static_cast<int>(ClothType::Foot));
  EXPECT_EQ(shop->currentProduct.prodName, "Кросы");  // starts on the applied one
  EXPECT_TRUE(On(shop->unapplyButton));
  while (shop->currentProduct.prodName != "Ласты") shop->ChangeClothProduct(1);
  EXPECT_TRUE(On(shop->applyButton));  // owned, not worn
  shop->_Apply_();
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Foot), "Ласты");
  EXPECT_TRUE(Shown("Ласты"));
  EXPECT_FALSE(Shown("Кросы"));
  shop->_Unapply_();
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Foot), "");
  EXPECT_FALSE(Shown("Ласты"));
  EXPECT_TRUE(On(shop->applyButton));
  // The background too can be taken off: the room then shows its plain wall.
  shop->_ChangeTypeTo_(static_cast<int>(ClothType::Background));
  EXPECT_TRUE(On(shop->unapplyButton));
  shop->_Unapply_();
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Background), "");
  EXPECT_TRUE(SaveManager::IsProductBought(ProductTypen::Cloth, "Кирпичная стена"));  // still owned
}

}  // namespace
}  // namespace pufkin
