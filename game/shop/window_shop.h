#pragma once
// The shop screen: one page per product kind (food, clothes, coins, backgrounds), tiles nine to a
// screen page in three columns, sorted by the level they need and then by price. A tile shows a
// buy button, a level lock, an adverts button or a food's stock as the saved state says.
#include <nlohmann/json_fwd.hpp>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "game/shop/product.h"
#include "game/ui/gui_window.h"

namespace pk {
class Image;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class ProductShop;
class WindowShop;

// One tile.
class ProductObject final : public pk::Component {
 public:
  ProductTypen productType = ProductTypen::Food;  // the kind of the page that made the tile
  pk::Handle<pk::Text> productNameText, priceText, levelNeededText, countText, videoCount;
  pk::Handle<pk::Image> tileImage, productIcon;
  pk::Handle<pk::Object> buttonBuy, buttonLevelLock, buttonApply, buttonApplied, adsWatch, countObject;
  pk::Handle<pk::Object> selectedMark;  // the background now on the wall
  Product prod;

  void Init(const Product& product);
  void UpdateButtons();
  void _Chooose_();
  void _Buy_();
  void _Apply_();
  void _Unapply_();
  void _LevelLock_();
  void _ShowAds_();
  void GetFreeProduct();

  static constexpr const char* kLevelSuffix = " уровень";
  static std::string LevelLockText(int level);  // "Нужно достигнуть 3 уровня"

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override { UpdateButtons(); }
  void FixedUpdate(const pk::Time&) override { UpdateButtons(); }

 private:
  void UpdateVideoCount();
  WindowShop* Shop() const;
  bool Bought() const;
};

// One page of the shop.
class ProductShop final : public GUIWindow {
 public:
  ProductTypen productsType = ProductTypen::Food;
  std::vector<Product> products;  // the page's catalogue; sorted in place by the first layout
  std::vector<pk::Handle<ProductObject>> productObjects;
  pk::Handle<pk::Object> productsPlace;
  float startYPos = 0;
  float yDistance = 230;
  int pageNum = 0;
  int pagesCount = 0;
  pk::Template productPrefab;  // the tile template ("productPrefab")

  static constexpr int kPerPage = 9;
  static constexpr float kColumnStep = 220;

  void InitProducts();
  void UpdateArrows();
  void _ChangePage_(int dir);
  void UpdateButtons();
  // The index of the last screen page for these products (exclusives not counted).
  static int PagesCount(const std::vector<Product>& products);

  // Pages are switched by the shop screen, never opened on their own.
  void Open() override { object().SetActive(true); }
  void Close() override { object().SetActive(false); }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void OnEnable() override;

 private:
  bool laidOut_ = false;
};

class WindowShop final : public GUIWindow {
 public:
  std::array<pk::Handle<ProductShop>, 4> productPages;  // index = ProductTypen
  std::array<pk::Handle<pk::Image>, 4> categoriesImages;
  pk::Handle<pk::Text> coinsCount;
  pk::Handle<pk::Object> prevArrow, nextArrow;
  std::array<pk::Color, 4> categoriesColors{};
  ProductTypen currentType = ProductTypen::Food;

  // The room is above the shop: the scene code says what going back and applying mean there.
  std::function<void()> backToGameplay;                       // open the gameplay screen
  std::function<void()> afterBackToGameplay;                  // refill the plates, show the coins
  std::function<void(const std::string&)> applyBackground;    // show a background on the wall
  std::function<bool()> adsAvailable;                         // an advert provider exists

  ProductShop* Page(ProductTypen type) const;
  // The page's catalogue (empty when the shop has no such page).
  const std::vector<Product>& Products(ProductTypen type) const;
  void UpdateCoinsCount();
  void AfterBuy(ProductTypen type);
  void UpdateClothes();
  void _ChangePage_(int page);
  void _ChangeProductPage_(int dir);
  void _BackToGameplay_();
  // Shows a background on the wall and remembers it as the selected one.
  void SelectBackground(const std::string& name);

  void Open() override;
  void Dump(nlohmann::json& out) const override;
};

// Carries out a purchase.
class BuyManager final : public pk::Component {
 public:
  static inline pk::Handle<BuyManager> Instance;
  void BuyProduct(const Product& product);
  static constexpr const char* kNotEnoughCoins = "Недостаточно монет.";

 protected:
  void Awake() override { Instance = this; }
};

// The screen with its pages, tabs, arrows and tile template, closed, on `canvas`. `foods` and
// `backgrounds` are the pages' catalogues. Pages without a catalogue (clothes, coins) keep their
// tabs hidden until their products exist.
WindowShop* BuildShopScreen(pk::Object& canvas, std::vector<Product> foods, std::vector<Product> backgrounds);

}  // namespace pufkin
