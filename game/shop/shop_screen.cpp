// The shop screen's layout: a soft lilac screen with the title and coins on top, the category
// tabs under them, the grid of tiles, and the page arrows and the way back at the bottom.
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/shop/window_shop.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::Vec2;
namespace style = kit::style;

// Makes a node of size box and puts the text in a child of it. The returned text is that child, so
// a caller that wants to change the place or pivot must go to its parent, as the title below does.
pk::Text* Label(pk::Object& parent, const std::string& name, const std::string& text, float size, Color color,
                Vec2 box, Vec2 pos, Vec2 anchor = {0.5f, 0.5f}) {
  pk::Object* n = kit::MakeNode(parent, name, box, pos, anchor);
  pk::Text* t = kit::MakeText(*n, "Text", text, size, color);
  // Long names shrink to fit the box, down to size 12.
  t->bestFit = true;
  t->minFontSize = 12;
  return t;
}

// The tile: a white card with the picture, the name, and its buttons and badges.
void BuildTile(pk::Object& root) {
  kit::Rect(root).sizeDelta = {206, 218};
  // The listeners below capture this pointer directly. The component sits on the tile's root and
  // the buttons are on the root or under it, so they belong to the same tile.
  auto* po = root.AddComponent<ProductObject>();
  auto* card = root.AddComponent<pk::Image>();
  card->Panel(Color::White(), 26).Gradient(Color::Hex(0xFFFFFF), Color::Hex(0xF7F1FF)).Border(style::kPanelBorder, 3);
  card->Shadow(14, {0, -5}, style::kShadow);
  po->tileImage = card;
  // Tapping the card is the tile's main choice.
  auto* tap = root.AddComponent<SuperButton>();
  tap->onClick.AddListener([po] { po->_Chooose_(); });

  // The glow and the icon share a centre: 10 + 112 / 2 and 14 + 104 / 2 both give 66 units below
  // the card's top edge. Changing one size or offset means changing the other.
  pk::Image* glow = kit::MakeImage(root, "Glow", Color::Hex(0xFFF0C8), {112, 112}, {0, -10}, {0.5f, 1});
  // With anchor and pivot both at the top, the offset runs from the card's top edge to the top
  // edge of the glow.
  kit::Rect(glow->object()).pivot = {0.5f, 1};
  // Half of 112, which makes the square a circle.
  glow->cornerRadius = 56;
  // The picture must not catch taps, or they would not reach the card's own button beneath it.
  glow->raycastTarget = false;
  pk::Image* icon = kit::MakeImage(root, "Icon", Color::White(), {104, 104}, {0, -14}, {0.5f, 1});
  kit::Rect(icon->object()).pivot = {0.5f, 1};
  icon->preserveAspect = true;
  icon->cornerRadius = 14;
  icon->raycastTarget = false;
  po->productIcon = icon;

  // Left empty here; ProductObject::Init writes the product's name.
  pk::Text* name = Label(root, "Name", "", 23, style::kInk, {192, 30}, {0, 68}, {0.5f, 0});
  name->fontStyle = pk::FontStyle::Bold;
  // The name stays on one line, so bestFit has to shrink a long one instead of breaking it.
  name->wrap = false;
  po->productNameText = name;

  // Buy: the price with a coin.
  SuperButton* buy = kit::MakeButton(root, "ButtonBuy", "0000", style::kGreen, {150, 50}, {0, 12}, {0.5f, 0},
                                     pk::IconType::Coin);
  // The buy, lock and advert buttons share one place, 12 units above the card's bottom edge. They
  // can overlap because ProductObject::UpdateButtons shows at most one of them.
  kit::Rect(buy->object()).pivot = {0.5f, 0};
  buy->onClick.AddListener([po] { po->_Buy_(); });
  po->buttonBuy = &buy->object();
  // The label is found by its path inside the button that ui_kit builds. If that path changes,
  // priceText stays unset and the tile keeps showing "0000", with no error.
  if (pk::Object* l = buy->object().FindChild("Face/LabelBox/Label")) po->priceText = l->GetComponent<pk::Text>();

  // Level lock: grey, with the level needed.
  kit::ButtonStyle grey{Color::Hex(0xD9D4E6), Color::Hex(0xB3ABC8), Color::Hex(0x8F87A6)};
  // The label is only a filler: UpdateButtons replaces it with the product's own level when it
  // shows the lock.
  SuperButton* lock = kit::MakeButton(root, "ButtonLevelLock", "10 уровень", grey, {170, 50}, {0, 12}, {0.5f, 0},
                                      pk::IconType::Lock);
  kit::Rect(lock->object()).pivot = {0.5f, 0};
  lock->onClick.AddListener([po] { po->_LevelLock_(); });
  po->buttonLevelLock = &lock->object();
  if (pk::Object* l = lock->object().FindChild("Face/LabelBox/Label")) po->levelNeededText = l->GetComponent<pk::Text>();

  // Adverts: a play sign and how many to watch.
  SuperButton* ads = kit::MakeButton(root, "AdsWatch", "1", style::kYellow, {150, 50}, {0, 12}, {0.5f, 0},
                                     pk::IconType::Play);
  kit::Rect(ads->object()).pivot = {0.5f, 0};
  ads->onClick.AddListener([po] { po->_ShowAds_(); });
  po->adsWatch = &ads->object();
  // UpdateVideoCount writes the number of views still needed here.
  if (pk::Object* l = ads->object().FindChild("Face/LabelBox/Label")) po->videoCount = l->GetComponent<pk::Text>();

  // Apply / applied: kept for the clothes page, shown by nothing yet.
  SuperButton* apply = kit::MakeButton(root, "ButtonApply", "Надеть", style::kBlue, {150, 50}, {0, 12}, {0.5f, 0});
  apply->onClick.AddListener([po] { po->_Apply_(); });
  po->buttonApply = &apply->object();
  SuperButton* applied = kit::MakeButton(root, "ButtonApplied", "Снять", style::kLavender, {150, 50}, {0, 12}, {0.5f, 0});
  applied->onClick.AddListener([po] { po->_Unapply_(); });
  po->buttonApplied = &applied->object();
  // A new tile starts with no button showing. Init ends in UpdateButtons, which turns on the one
  // that fits the product and the player.
  for (auto* b : {&buy->object(), &lock->object(), &ads->object(), &apply->object(), &applied->object()}) b->SetActive(false);

  // The stock badge, top right.
  pk::Image* badge = kit::MakeImage(root, "Count", Color::Hex(0xFF6F91), {46, 46}, {-8, -8}, {1, 1});
  kit::Rect(badge->object()).pivot = {1, 1};
  // Half of 46, so the badge is round.
  badge->cornerRadius = 23;
  badge->Border(Color::White(), 3).Shadow(6, {0, -2});
  badge->raycastTarget = false;
  pk::Text* count = kit::MakeText(badge->object(), "Text", "0", 22, Color::White());
  count->fontStyle = pk::FontStyle::Bold;
  count->bestFit = true;
  po->countText = count;
  po->countObject = &badge->object();
  // Hidden until UpdateButtons finds a food with stock.
  badge->object().SetActive(false);

  // The background now on the wall.
  pk::Image* mark = kit::MakeImage(root, "Selected", Color::Hex(0x3DBE79), {46, 46}, {8, -8}, {0, 1});
  kit::Rect(mark->object()).pivot = {0, 1};
  mark->cornerRadius = 23;
  mark->Border(Color::White(), 3);
  // A tap on the mark should still count as a tap on the card.
  mark->raycastTarget = false;
  kit::MakeIcon(mark->object(), "Icon", pk::IconType::Check, {28, 28});
  po->selectedMark = &mark->object();
  // UpdateButtons shows it only on a background tile whose name matches the wall's.
  mark->object().SetActive(false);
}

}  // namespace

// Builds the whole screen under canvas and returns its WindowShop, wired to its tabs, pages,
// arrows and coin text. The lists are taken by value and moved into their pages. The caller still
// has to set the window's callbacks, such as applyBackground and backToGameplay, which are not
// touched here.
WindowShop* BuildShopScreen(pk::Object& canvas, std::vector<Product> foods, std::vector<Product> backgrounds) {
  pk::World& world = canvas.world();
  pk::Object* screen = kit::MakeScreen(canvas, "WindowShop");
  auto* bg = screen->AddComponent<pk::Image>();
  bg->Gradient(Color::Hex(0xFBE3F0), Color::Hex(0xDCD3FF));
  auto* shop = screen->AddComponent<WindowShop>();
  // ProductObject::_Buy_ reaches this component through BuyManager::Instance; without an instance
  // a purchase is only logged and nothing is bought.
  screen->AddComponent<BuyManager>();

  // --- top: title and coins
  pk::Text* title = Label(*screen, "Title", "Магазин", 46, Color::White(), {300, 64}, {24, -18}, {0, 1});
  // The box, not the text inside it, is pinned by its top left corner, so the offset {24, -18} is
  // a margin from the screen's corner.
  kit::Rect(*title->object().parent()).pivot = {0, 1};
  title->align = pk::TextAlign::Left;
  title->fontStyle = pk::FontStyle::Bold;
  title->shadowColor = Color(0.45f, 0.2f, 0.5f, 0.5f);
  title->shadowOffset = {0, -3};
  pk::Image* pill = kit::MakeImage(*screen, "Coins", Color::White(), {150, 50}, {-20, -24}, {1, 1});
  kit::Rect(pill->object()).pivot = {1, 1};
  pill->cornerRadius = 25;
  pill->Shadow(8, {0, -3});
  kit::MakeIcon(pill->object(), "Icon", pk::IconType::Coin, {36, 36}, {28, 0}, {0, 0.5f});
  pk::Object* coinsBox = kit::MakeNode(pill->object(), "Count", {90, 40}, {-12, 0}, {1, 0.5f});
  // Pinned by its right edge, so the 12 unit margin to the pill's edge holds, and a longer number
  // grows to the left.
  kit::Rect(*coinsBox).pivot = {1, 0.5f};
  pk::Text* coins = kit::MakeText(*coinsBox, "Text", "0", 26, style::kInk, pk::TextAlign::Right);
  coins->fontStyle = pk::FontStyle::Bold;
  // WindowShop::UpdateCoinsCount writes the balance here; "0" stands only until then.
  shop->coinsCount = coins;

  // --- the tabs
  struct Tab {
    const char* name;
    const char* label;
    pk::IconType icon;
    Color color;
  };
  // The position in this array is the page number given to _ChangePage_, which casts it to
  // ProductTypen. The order must therefore match the values of that enum and the order of the
  // array shown further down.
  const Tab tabs[4] = {{"TabFood", "Еда", pk::IconType::Apple, Color::Hex(0xFFB3A8)},
                       {"TabCloth", "Одежда", pk::IconType::Shirt, Color::Hex(0xC9B6FF)},
                       {"TabCoins", "Монеты", pk::IconType::Coin, Color::Hex(0xFFE08A)},
                       {"TabBackground", "Фоны", pk::IconType::Star, Color::Hex(0xA8DDFF)}};
  pk::Object* tabRow = kit::MakeNode(*screen, "Tabs", {520, 64}, {0, -96}, {0.5f, 1});
  kit::Rect(*tabRow).pivot = {0.5f, 1};
  std::vector<pk::Object*> tabObjects;
  for (int i = 0; i < 4; ++i) {
    // Every tab starts at the row's centre; the visible ones are spread out once it is known which
    // pages have products.
    pk::Object* t = kit::MakeNode(*tabRow, tabs[i].name, {190, 60}, {0, 0});
    auto* img = t->AddComponent<pk::Image>();
    img->Panel(Color::White(), 30).Shadow(8, {0, -3});
    auto* b = t->AddComponent<SuperButton>();
    // i is captured by value, so each tab keeps its own page number after the loop ends.
    b->onClick.AddListener([shop, i] { shop->_ChangePage_(i); });
    kit::MakeIcon(*t, "Icon", tabs[i].icon, {34, 34}, {26, 0}, {0, 0.5f}, style::kInk);
    pk::Object* lb = kit::MakeNode(*t, "Label", {120, 44}, {-14, 0}, {1, 0.5f});
    kit::Rect(*lb).pivot = {1, 0.5f};
    pk::Text* text = kit::MakeText(*lb, "Text", tabs[i].label, 26, style::kInk);
    text->fontStyle = pk::FontStyle::Bold;
    // _ChangePage_ paints this image in the tab's colour while its page is open, and white
    // otherwise.
    shop->categoriesImages[static_cast<size_t>(i)] = img;
    shop->categoriesColors[static_cast<size_t>(i)] = tabs[i].color;
    tabObjects.push_back(t);
  }

  // --- the pages
  auto makePage = [&](ProductTypen type, std::vector<Product> products) {
    // The size is before scaling: 660 units wide at 0.8 takes 528 on the screen.
    pk::Object* page = kit::MakeNode(*screen, "Page" + ToString(type), {660, 700}, {0, -174}, {0.5f, 1});
    kit::Rect(*page).pivot = {0.5f, 1};
    // Tiles keep their roomy 220-unit grid; the page is shrunk to fit the portrait screen.
    page->localScale = {0.8f, 0.8f, 1};
    auto* ps = page->AddComponent<ProductShop>();
    ps->productsType = type;
    ps->products = std::move(products);
    // InitProducts passes this function to Instantiate for each tile, so BuildTile must leave a
    // ProductObject on the root.
    ps->productPrefab = BuildTile;
    ps->startYPos = 0;
    ps->productsPlace = page;
    // Pages start hidden, and the _ChangePage_ call at the end activates the first one to show.
    page->SetActive(false);
    // The slot is the type's enum value. _ChangePage_ compares slot numbers with the page number,
    // so a page in another slot would open under the wrong tab.
    shop->productPages[static_cast<size_t>(type)] = ps;
    return ps;
  };
  // Has to be read before the lists are moved into their pages, after which their contents can't
  // be relied on.
  const bool haveFoods = !foods.empty(), haveBackgrounds = !backgrounds.empty();
  makePage(ProductTypen::Food, std::move(foods));
  // The clothes and coins pages exist without products, so their slots are filled although their
  // tabs stay hidden.
  makePage(ProductTypen::Cloth, {});
  makePage(ProductTypen::Coins, {});
  makePage(ProductTypen::Background, std::move(backgrounds));
  // A tab shows only when its page has something to sell; the shown tabs share the row.
  const bool shown[4] = {haveFoods, false, false, haveBackgrounds};
  int shownCount = 0;
  for (bool s : shown) shownCount += s ? 1 : 0;
  // Tabs stand 210 apart, 190 of width and a gap of 20, and half a step is 105. Two tabs go to
  // -105 and 105, and a single one goes to 0, so the row stays centred.
  float x = -(shownCount - 1) * 105.0f;
  for (int i = 0; i < 4; ++i) {
    tabObjects[static_cast<size_t>(i)]->SetActive(shown[i]);
    // A hidden tab takes no place: x moves on only after a visible one.
    if (!shown[i]) continue;
    kit::Rect(*tabObjects[static_cast<size_t>(i)]).anchoredPosition = {x, 0};
    x += 210;
  }

  // --- bottom: arrows and the way back
  SuperButton* prev = kit::MakeIconButton(*screen, "PrevArrow", pk::IconType::ArrowLeft, style::kLavender, 76, {70, 62},
                                          {0, 0});
  // The window passes the step on to the page that is open, so one pair of arrows serves all the
  // pages.
  prev->onClick.AddListener([shop] { shop->_ChangeProductPage_(-1); });
  SuperButton* next = kit::MakeIconButton(*screen, "NextArrow", pk::IconType::ArrowRight, style::kLavender, 76,
                                          {-70, 62}, {1, 0});
  next->onClick.AddListener([shop] { shop->_ChangeProductPage_(1); });
  shop->prevArrow = &prev->object();
  shop->nextArrow = &next->object();
  // Both arrows stay hidden until ProductShop::UpdateArrows finds a page to go to.
  prev->object().SetActive(false);
  next->object().SetActive(false);
  SuperButton* back = kit::MakeButton(*screen, "BackButton", "Назад", style::kCoral, {220, 80}, {0, 24}, {0.5f, 0},
                                      pk::IconType::ArrowLeft);
  kit::Rect(back->object()).pivot = {0.5f, 0};
  back->onClick.AddListener([shop] { shop->_BackToGameplay_(); });
  (void)world;
  // Opens the foods, or the backgrounds (page 3) when there are no foods. It comes last because it
  // works on the pages, tab images and arrows stored above.
  shop->_ChangePage_(haveFoods ? 0 : 3);
  return shop;
}

}  // namespace pufkin
