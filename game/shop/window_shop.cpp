/*
 * Runs the shop: tabs, pages of tiles, purchases and products earned by adverts. WindowShop shows
 * one ProductShop at a time, which sorts its products and builds a ProductObject tile for each one
 * on the current page. A tap on a tile leads to BuyManager, to an advert or to choosing an owned
 * background. Ownership, stock, coins and the chosen background are kept in SaveManager, so after
 * a change the tiles and counters are refreshed by reading it again.
 */
#include "game/shop/window_shop.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/shop/shop_analytics.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

void Show(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}
// Writes only when the text differs, so repeated refreshes leave an unchanged label alone.
void SetText(const pk::Handle<pk::Text>& h, const std::string& s) {
  if (pk::Text* t = h.Get())
    if (t->text != s) t->text = s;
}
// Without a dialog window the message goes to the log instead of being lost.
void Info(pk::World& world, const std::string& text) {
  if (WindowDialog* d = Windows::GetWindow<WindowDialog>(world)) d->OpenInfo(text, nullptr);
  else pk::Log::Warning("Shop: no dialog for '", text, "'");
}
// WindowShop::Products returns a reference, so the case of no page needs a list that outlives the
// call.
const std::vector<Product> kNoProducts;

}  // namespace

// --- ProductObject

WindowShop* ProductObject::Shop() const { return Windows::GetWindow<WindowShop>(world()); }

bool ProductObject::Bought() const { return SaveManager::IsProductBought(prod.type, prod.name); }

std::string ProductObject::LevelLockText(int level) { return "Нужно достигнуть " + std::to_string(level) + " уровня"; }

// productType must be set before this call. The thumbnail and UpdateButtons branch on it, not on
// prod.type, and InitProducts assigns it first.
void ProductObject::Init(const Product& product) {
  prod = product;
  SetText(productNameText, prod.name);
  SetText(priceText, std::to_string(prod.price));
  UpdateVideoCount();
  if (pk::Image* icon = productIcon.Get()) {
    // A wall is wider than tall: the thumbnail keeps the 125 width and the tile's height.
    if (productType == ProductTypen::Background) {
      kit::Rect(icon->object()).sizeDelta = {125, 104};
      icon->preserveAspect = false;
      // Cuts 0.0835 of the picture's height from both the top and the bottom, as 0.0835 + 0.833 +
      // 0.0835 = 1, so the middle part fills the thumbnail.
      icon->uv = {0, 0.0835f, 1, 0.833f};
    }
    icon->sprite = prod.image;
    icon->color = pk::Color::White();
  }
  UpdateButtons();
}

// Shows the views still needed. With adsCount 3 and nothing stored the text is "3"; once 2 is
// stored it is "2". A product with no count of its own shows "1".
void ProductObject::UpdateVideoCount() {
  std::string text;
  if (prod.adsCount == 0) text = "1";
  else {
    int stored = SaveManager::GetAdsCount(prod.name);
    text = std::to_string(stored > 0 ? stored : prod.adsCount);
  }
  SetText(videoCount, text);
}

void ProductObject::UpdateButtons() {
  // Everything is hidden first and at most one button is shown again below, so a tile reused in a
  // new state can't keep an old button.
  for (auto* h : {&buttonBuy, &buttonLevelLock, &buttonApply, &buttonApplied, &adsWatch}) Show(*h, false);
  if (pk::Image* t = tileImage.Get()) t->saturation = 1;
  if (pk::Image* i = productIcon.Get()) i->saturation = 1;
  UpdateVideoCount();
  if (productType == ProductTypen::Background && selectedMark.Get()) {
    // What is on the wall: the room shows the applied background slot, which choosing here sets.
    std::string onWall = SaveManager::GetAppliedCloth(ClothType::Background);
    // With nothing in the applied slot, the background chosen in the shop counts as the one on the
    // wall.
    if (onWall.empty()) onWall = SaveManager::SelectedBackground();
    // An unnamed product would otherwise match when both saved names are empty.
    Show(selectedMark, !prod.name.empty() && onWall == prod.name);
  }
  if (productType == ProductTypen::Coins ||
      (productType != ProductTypen::Food && productType != ProductTypen::Cloth && productType != ProductTypen::Background))
    return;
  if (!SaveManager::IsProductBought(productType, prod.name)) {
    // The level comes before adverts and price: a product of level 5 is locked for a player of
    // level 3, even if it could be had for an advert.
    if (prod.level > ValuesController::GetLevel()) {
      Show(buttonLevelLock, true);
      SetText(levelNeededText, std::to_string(prod.level) + kLevelSuffix);
      // Zero saturation turns the card and picture grey; the top of this method restores them once
      // the level is reached.
      if (pk::Image* t = tileImage.Get()) t->saturation = 0;
      if (pk::Image* i = productIcon.Get()) i->saturation = 0;
      Show(countObject, false);
    } else if (prod.forAds && Shop() && Shop()->adsAvailable && Shop()->adsAvailable()) {
      // Needs the window's adsAvailable callback to be set and to return true; otherwise the tile
      // offers the price.
      Show(adsWatch, true);
    } else {
      Show(buttonBuy, true);
    }
  }
  // Only foods are counted. A stock of 3 shows a badge with 3, and a stock of 0 hides it.
  if (productType != ProductTypen::Food) return;
  int stock = SaveManager::GetFoodItemCount(prod.name);
  SetText(countText, stock > 0 ? std::to_string(stock) : "0");
  Show(countObject, stock != 0);
}

// Picks what a tap means, in this order: locked by level, to be had by advert, to be bought,
// already owned. Foods are used up, so they never reach the owned case and each tap gets another
// one. Only an owned background has something to choose.
void ProductObject::_Chooose_() {
  const bool food = prod.type == ProductTypen::Food;
  if (prod.level > ValuesController::GetLevel()) return _LevelLock_();
  if (prod.forAds && (food || !Bought())) return _ShowAds_();
  if (food || !Bought()) return _Buy_();
  if (prod.type == ProductTypen::Background) {
    // The window both saves the choice and puts it on the wall. Without a window the choice is
    // only saved.
    if (WindowShop* shop = Shop()) shop->SelectBackground(prod.name);
    else SaveManager::SetSelectedBackground(prod.name);
  }
  // The neighbours are refreshed too, so that the mark leaves the background chosen before.
  if (ProductShop* page = object().parent() ? object().parent()->GetComponentInParent<ProductShop>() : nullptr)
    page->UpdateButtons();
  if (WindowShop* shop = Shop()) shop->UpdateClothes();
  UpdateButtons();
}

void ProductObject::_Buy_() {
  if (BuyManager* bm = BuyManager::Instance.Get()) bm->BuyProduct(prod);
  else pk::Log::Warning("Shop: no BuyManager; '", prod.name, "' is not bought");
  // Runs whether or not the purchase went through; the tile shows what is now saved.
  UpdateButtons();
}

void ProductObject::_Apply_() {
  if (productType == ProductTypen::Cloth)
    if (WindowShop* shop = Shop()) shop->UpdateClothes();
  UpdateButtons();
}
void ProductObject::_Unapply_() { _Apply_(); }

void ProductObject::_LevelLock_() { Info(world(), LevelLockText(prod.level)); }

void ProductObject::_ShowAds_() {
  SendSaleEvent(world(), ToString(productType), prod.name, true);
  // The advert itself: watched to the end, it credits the product (the tile may be gone by then).
  AdsManager* ads = AdsManager::Instance.Get();
  if (!ads || !ads->videoReady()) {
    Info(world(), "Видео пока не готово. Попробуй чуть позже!");
    return;
  }
  // The tile can be destroyed while the advert plays, for instance when the page is rebuilt. The
  // handle then gives null and the callback does nothing.
  pk::Handle<ProductObject> self = this;
  ads->ShowRewarded(
      [self] {
        if (ProductObject* t = self.Get()) t->GetFreeProduct();
      },
      this);
}

// Gives the reward for one watched advert. A food adds one to the stock, a background becomes
// owned at once, and clothes count down over several views.
void ProductObject::GetFreeProduct() {
  switch (productType) {
    case ProductTypen::Food:
      SaveManager::AddFoodItem(prod.name, 1);
      Info(world(), "Добавлен продукт: " + prod.name);
      break;
    case ProductTypen::Cloth: {
      int stored = SaveManager::GetAdsCount(prod.name);
      // Nothing stored means that no view has been counted yet, so the count starts from the
      // catalogue. With adsCount 3 the views store 2, 1 and 0, and the third one makes the product
      // owned.
      int n = stored != 0 ? stored : prod.adsCount;
      SaveManager::SetAdsCount(prod.name, n - 1);
      if (n - 1 != 0) {
        Info(world(), "Осталось просмотров для получения продукта: " + std::to_string(n - 1));
      } else {
        SaveManager::BuyProduct(productType, prod.name);
        Info(world(), "Добавлен продукт: " + prod.name);
      }
      break;
    }
    default:
      // A background got by adverts is the player's from then on, as a bought one is.
      if (productType == ProductTypen::Background) SaveManager::BuyProduct(productType, prod.name);
      Info(world(), "Добавлен продукт: " + prod.name);
      break;
  }
  UpdateButtons();
}

void ProductObject::Dump(nlohmann::json& out) const {
  out["productType"] = ToString(productType);
  out["prod"] = {{"name", prod.name}, {"price", prod.price}, {"level", prod.level}, {"levelPoints", prod.levelPoints}};
  auto on = [](const pk::Handle<pk::Object>& h) { return h.Get() && h.Get()->activeSelf(); };
  out["buttonBuy"] = on(buttonBuy);
  out["buttonLevelLock"] = on(buttonLevelLock);
  out["adsWatch"] = on(adsWatch);
  out["countObject"] = on(countObject);
  if (pk::Text* t = countText.Get()) out["countText"] = t->text;
  if (pk::Text* t = levelNeededText.Get()) out["levelNeededText"] = t->text;
  // Grey here means the level lock, the one state in which UpdateButtons sets the saturation to 0.
  if (pk::Image* i = tileImage.Get()) out["grey"] = i->saturation == 0;
}

// --- ProductShop

int ProductShop::PagesCount(const std::vector<Product>& products) {
  int n = static_cast<int>(std::count_if(products.begin(), products.end(), [](const Product& p) { return !p.exclusive; }));
  // The result is the index of the last page, not the number of pages: kPerPage products give 0
  // and one more gives 1. An empty list also gives 0.
  return n >= 1 ? (n - 1) / kPerPage : 0;
}

void ProductShop::Start() {
  // The coins page builds no product tiles.
  if (productsType == ProductTypen::Coins) return;
  if (!productsPlace.Get()) productsPlace = &object();
  InitProducts();
}

// Level, stock and ownership may have changed while the page was hidden. Before the first layout
// there are no tiles, and the refresh does nothing.
void ProductShop::OnEnable() {
  UpdateArrows();
  UpdateButtons();
}

// Rebuilds the current page from nothing: drops the old tiles, sorts the products, then creates up
// to kPerPage new ones. Both Start and _ChangePage_ come through here.
void ProductShop::InitProducts() {
  // Old tiles go at the end of the frame (a tile's own tap may be what pages); hidden and renamed
  // now, so nothing finds them in the meantime.
  for (auto& h : productObjects)
    if (ProductObject* t = h.Get()) {
      t->object().SetActive(false);
      t->object().SetName("Removed");
      world().Destroy(&t->object());
    }
  productObjects.clear();
  // Sorts the page's own list, so WindowShop::Products also returns it in this order afterwards.
  SortByLevelThenPrice(products);
  pagesCount = PagesCount(products);
  pk::Object* place = productsPlace.Get();
  if (!place || !productPrefab) {
    pk::Log::Warning("Shop page ", ToString(productsType), " has no place or tile template");
    UpdateArrows();
    return;
  }
  int i = 0;
  // A negative page (no arrow leads there) starts at the first product rather than before it.
  size_t first = static_cast<size_t>(std::max(0, pageNum)) * kPerPage;
  for (size_t k = first; k < products.size() && i < kPerPage; ++k) {
    const Product& p = products[k];
    // A skipped product leaves no gap, because i moves on only when a tile has been made.
    if (p.exclusive && !SaveManager::IsProductBought(productsType, p.name)) continue;
    pk::Object* tile = world().Instantiate("Product" + std::to_string(i), productPrefab, place);
    ProductObject* po = tile->GetComponent<ProductObject>();
    if (!po) {
      pk::Log::Error("Shop: the tile template has no ProductObject");
      world().Destroy(tile);
      break;
    }
    // Has to come before Init, which chooses the picture's shape and the buttons by this type.
    po->productType = productsType;
    auto& rt = kit::Rect(*tile);
    rt.anchorMin = rt.anchorMax = {0.5f, 1};
    rt.pivot = {0.5f, 1};
    // Three columns around the centre: tile 4 has 4 % 3 = 1 and 4 / 3 = 1, so it stands in the
    // middle column, one yDistance below the first row.
    rt.anchoredPosition = {static_cast<float>(i % 3) * kColumnStep - kColumnStep,
                           startYPos - yDistance * static_cast<float>(i / 3)};
    po->Init(p);
    productObjects.push_back(po);
    ++i;
  }
  laidOut_ = true;
  UpdateArrows();
  auto& placeRect = kit::Rect(*place);
  placeRect.sizeDelta.y = static_cast<float>(i) * 220 + 140;
}

void ProductShop::UpdateArrows() {
  WindowShop* shop = Windows::GetWindow<WindowShop>(world());
  if (!shop) return;
  // With pagesCount 2, page 0 shows only the next arrow, page 1 both and page 2 only the previous
  // one. This is what keeps pageNum in range, as _ChangePage_ itself doesn't limit it.
  Show(shop->prevArrow, pageNum > 0);
  Show(shop->nextArrow, pageNum < pagesCount);
}

void ProductShop::_ChangePage_(int dir) {
  pageNum += dir;
  InitProducts();
}

void ProductShop::UpdateButtons() {
  for (auto& h : productObjects)
    if (ProductObject* t = h.Get()) t->UpdateButtons();
}

void ProductShop::Dump(nlohmann::json& out) const {
  out["productsType"] = ToString(productsType);
  out["pageNum"] = pageNum;
  out["pagesCount"] = pagesCount;
  out["products"] = products.size();
  nlohmann::json names = nlohmann::json::array();
  for (auto& h : productObjects)
    if (ProductObject* t = h.Get()) names.push_back(t->prod.name);
  out["productObjects"] = names;
}

// --- WindowShop

ProductShop* WindowShop::Page(ProductTypen type) const {
  // Searches by each page's own type rather than by slot, and passes over empty slots.
  for (auto& h : productPages)
    if (ProductShop* p = h.Get(); p && p->productsType == type) return p;
  return nullptr;
}

const std::vector<Product>& WindowShop::Products(ProductTypen type) const {
  // The reference points into the page's own list and is valid only while that page exists.
  ProductShop* p = Page(type);
  return p ? p->products : kNoProducts;
}

void WindowShop::UpdateCoinsCount() { SetText(coinsCount, std::to_string(SaveManager::coinsCount())); }

// Called by BuyManager after the coins are saved, so the counter reads the new balance.
void WindowShop::AfterBuy(ProductTypen type) {
  UpdateCoinsCount();
  if (type == ProductTypen::Cloth) UpdateClothes();
}

void WindowShop::UpdateClothes() {
  if (ProductShop* p = Page(ProductTypen::Cloth)) p->UpdateButtons();
}

// Switches tabs: activates the page in this slot, hides the others and colours only the chosen
// tab.
void WindowShop::_ChangePage_(int page) {
  currentType = static_cast<ProductTypen>(page);
  for (size_t i = 0; i < productPages.size(); ++i)
    if (ProductShop* p = productPages[i].Get()) p->object().SetActive(static_cast<int>(i) == page);
  for (size_t i = 0; i < categoriesColors.size(); ++i)
    if (pk::Image* img = categoriesImages[i].Get())
      img->color = static_cast<int>(i) == page ? categoriesColors[static_cast<size_t>(page)] : pk::Color::White();
  // The arrows belong to whichever page is shown.
  if (ProductShop* p = Page(currentType)) p->UpdateArrows();
  else {
    // With no page of this type nothing would update the arrows, so they are hidden here.
    Show(prevArrow, false);
    Show(nextArrow, false);
  }
}

void WindowShop::_ChangeProductPage_(int dir) {
  // The modulo keeps the index inside the array, whatever value currentType has.
  if (ProductShop* p = productPages[static_cast<size_t>(currentType) % productPages.size()].Get()) p->_ChangePage_(dir);
}

void WindowShop::_BackToGameplay_() {
  // The two callbacks run on either side of Close: backToGameplay while the shop is still open,
  // afterBackToGameplay once it has been closed. Either may be unset.
  if (backToGameplay) backToGameplay();
  Close();
  if (afterBackToGameplay) afterBackToGameplay();
}

void WindowShop::SelectBackground(const std::string& name) {
  // Saved before the callback runs, so code that reads the saved background from it gets the new
  // name.
  SaveManager::SetSelectedBackground(name);
  if (applyBackground) applyBackground(name);
}

void WindowShop::Open() {
  GUIWindow::Open();
  // The balance may have changed elsewhere since the last visit.
  UpdateCoinsCount();
}

void WindowShop::Dump(nlohmann::json& out) const {
  out["currentType"] = ToString(currentType);
  out["open"] = object().activeSelf();
  if (pk::Text* t = coinsCount.Get()) out["coinsCount"] = t->text;
  out["prevArrow"] = prevArrow.Get() && prevArrow.Get()->activeSelf();
  out["nextArrow"] = nextArrow.Get() && nextArrow.Get()->activeSelf();
}

// --- BuyManager

void BuyManager::BuyProduct(const Product& product) {
  // A balance equal to the price is enough: 100 coins buy a product for 100 and leave 0. A refusal
  // changes nothing that is saved.
  if (SaveManager::coinsCount() < product.price) {
    Info(world(), kNotEnoughCoins);
    return;
  }
  // Foods add to a stock and can be bought again; other types are recorded as owned.
  if (product.type == ProductTypen::Food) SaveManager::AddFoodItem(product.name, 1);
  else SaveManager::BuyProduct(product.type, product.name);
  // Must come before AfterBuy, which reads the balance back for the counter.
  SaveManager::SetCoinsCount(SaveManager::coinsCount() - product.price);
  if (SoundManager* s = SoundManager::Instance.Get()) s->Coin();
  SendSaleEvent(world(), ToString(product.type), product.name, false);
  WindowShop* shop = Windows::GetWindow<WindowShop>(world());
  if (shop) shop->AfterBuy(product.type);
  // A new background goes on the wall at once: that is what the player bought it for.
  if (product.type == ProductTypen::Background && shop) shop->SelectBackground(product.name);
}

}  // namespace pufkin
