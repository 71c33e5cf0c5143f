/*
 * Drives browsing, previewing and buying of clothes. Two indices, the type and the position within
 * it, hold the selection; Current() turns them into a product afresh on each call and gives null
 * for an empty type or an absent catalogue. Handlers change the indices or the saved record first,
 * then refresh texts, model, buttons and arrows from them. While a preview is up the model may
 * differ from the save, and UpdateAppliedClothes brings the two back together when the type
 * changes or the component is disabled.
 */
#include "game/shop/new_shop.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/text.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {
void SetActive(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}
void SetText(const pk::Handle<pk::Text>& h, const std::string& s) {
  if (pk::Text* t = h.Get()) t->text = s;
}
}  // namespace

void NewShop::OnEnable() {
  clothesOwner = PufkinClothes::Instance.Get();
  _ChangeTypeTo_(0);
}

// Leaving the wardrobe ends any preview: a product that was only being looked at comes off, and
// the applied ones are shown again.
void NewShop::OnDisable() { UpdateAppliedClothes(); }

std::vector<NewShop::Product>* NewShop::clothProducts() const {
  PufkinClothes* clothes = clothesOwner.Get();
  return clothes ? &clothes->clothProducts : nullptr;
}

// The pointers lead into the catalogue's own vector, so they hold only until it grows or goes
// away. That is why callers fetch the list anew instead of keeping it.
std::vector<NewShop::Product*> NewShop::ProductsOfType() const {
  std::vector<Product*> out;
  std::vector<Product>* products = clothProducts();
  if (!products) return out;
  for (Product& p : *products)
    if (static_cast<int>(p.clothType) == currentClothTypeNum) out.push_back(&p);
  return out;
}

NewShop::Product* NewShop::Current() const {
  auto products = ProductsOfType();
  if (currentClothNum < 0 || currentClothNum >= static_cast<int>(products.size())) return nullptr;
  return products[static_cast<size_t>(currentClothNum)];
}

void NewShop::SetShown(const Product& p, bool on) {
  if (PufkinClothes* clothes = PufkinClothes::Instance.Get()) clothes->SetShown(p, on);
  else SetProductShown(world(), p, on, true);
}

void NewShop::UpdateAppliedClothes() {
  std::vector<Product>* products = clothProducts();
  if (!products) return;
  for (const Product& p : *products) SetShown(p, p.IsApplied());
}

// The order matters. Resetting to the applied clothes first removes a preview left on the old
// type; clearing the new type then lets UpdateProduct show one product without another of that
// type under it.
void NewShop::_ChangeTypeTo_(int typeNum) {
  if (typeNum < 0 || typeNum >= kClothTypeCount) return;
  UpdateAppliedClothes();
  currentClothTypeNum = typeNum;
  auto products = ProductsOfType();
  int applied = -1, count = 0;
  for (size_t i = 0; i < products.size(); ++i)
    if (products[i]->IsApplied()) {
      applied = static_cast<int>(i);
      ++count;
    }
  // Opens on the product being worn, so with only the third one applied the index is 2. With none
  // applied, or several, it starts at 0.
  currentClothNum = count == 1 ? applied : 0;
  ClearThisClothType();
  SetText(clothTypeText, clothTypeNames[static_cast<size_t>(typeNum)]);
  UpdateProduct();
  // On a type change an unowned product is not previewed.
  if (Product* p = Current()) SetShown(*p, p->IsBought());
  UpdateButton();
  UpdateArrows();
}

void NewShop::_NextType_() { _ChangeTypeTo_(currentClothTypeNum + 1); }
void NewShop::_PrevType_() { _ChangeTypeTo_(currentClothTypeNum - 1); }

// Hiding just the current product is enough, because _ChangeTypeTo_ cleared the rest of the type
// and each step here leaves one shown at most. Unlike a type change, stepping also previews
// products that are not owned.
void NewShop::ChangeClothProduct(int dir) {
  const int count = static_cast<int>(ProductsOfType().size());
  const int next = currentClothNum + dir;
  // The arrows hide at the ends; a stray call past them changes nothing.
  if (next < 0 || next >= count) return;
  if (Product* p = Current()) SetShown(*p, false);
  currentClothNum = next;
  UpdateProduct();
  UpdateButton();
  UpdateArrows();
}

void NewShop::ClearThisClothType() {
  for (Product* p : ProductsOfType()) SetShown(*p, false);
}

// Fills the texts and puts the product on the model. currentProduct is a copy for display and
// Dump; decisions about buying and applying go through Current().
void NewShop::UpdateProduct() {
  Product* p = Current();
  if (!p) {
    currentProduct = {};
    SetText(clothNameText, "");
    SetText(clothPriceText, "");
    SetText(clothLevelText, "");
    return;
  }
  currentProduct = *p;
  SetText(clothNameText, p->prodName);
  SetText(clothPriceText, std::to_string(p->price));
  // Ownership outranks level: a product already bought shows no lock text even when the player's
  // level is below its own.
  const bool locked = !p->IsBought() && ValuesController::GetLevel() < p->level;
  SetText(clothLevelText, locked ? "Откроется на " + std::to_string(p->level) + " уровне" : "");
  SetShown(*p, true);
}

// At most one of the three buttons is visible: buy when not owned, apply when owned but not worn,
// unapply when worn. With no product all three hide.
void NewShop::UpdateButton() {
  Product* p = Current();
  const bool bought = p && p->IsBought();
  SetActive(buyButton, p && !bought);
  SetActive(applyButton, bought && !p->IsApplied());
  SetActive(unapplyButton, bought && p->IsApplied());
}

void NewShop::UpdateArrows() {
  for (size_t i = 0; i < buttons3D.size(); ++i)
    if (pk::MeshRenderer* r = buttons3D[i].Get())
      r->SetMaterial(0, static_cast<int>(i) == currentClothTypeNum ? matActive : matDisable);
  SetActive(arrowTypePrev, currentClothTypeNum > 0);
  SetActive(arrowTypeNext, currentClothTypeNum < kClothTypeCount - 1);
  SetActive(arrowPrev, currentClothNum > 0);
  // The size becomes an int before the subtraction. For an empty type that gives 0 < -1 and the
  // arrow hides, whereas an unsigned 0 - 1 would wrap to a huge number.
  SetActive(arrowNext, currentClothNum < static_cast<int>(ProductsOfType().size()) - 1);
}

void NewShop::Say(const std::string& text) {
  if (WindowDialog* d = Windows::GetWindow<WindowDialog>(world())) d->OpenInfo(text, nullptr);
}

// Coins are checked before level, so a player short of both hears about the coins. Nothing is
// saved until both checks pass, and a price equal to the balance is accepted, leaving 0.
void NewShop::_Buy_() {
  Product* p = Current();
  if (!p || p->IsBought()) return;
  if (SaveManager::coinsCount() < p->price) return Say(kNotEnoughCoins);
  if (ValuesController::GetLevel() < p->level)
    return Say("Эта вещь откроется на " + std::to_string(p->level) + " уровне. Ухаживай за Пуфкином, и уровень вырастет!");
  SaveManager::BuyProduct(ProductTypen::Cloth, p->prodName);
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), -p->price));
  // Has to come before UpdateCurrentCloth, which decides what to show by asking each product
  // whether it is applied.
  SaveManager::ApplyCloth(p->clothType, p->prodName);
  pk::Log::Info("Wardrobe: bought and put on ", p->prodName, " for ", p->price);
  // Bought straight after a type change it was hidden for not being owned: show it now.
  UpdateCurrentCloth();
  UpdateProduct();
  UpdateButton();
  if (SoundManager* s = SoundManager::Instance.Get()) s->Coin();
  if (coinsChanged) coinsChanged();
}

void NewShop::_Apply_() {
  Product* p = Current();
  if (!p || !p->IsBought()) return;
  SaveManager::ApplyCloth(p->clothType, p->prodName);
  UpdateCurrentCloth();
  UpdateButton();
}

// An empty name in the type's record stands for nothing worn, so the refresh that follows takes
// the product off the model while it stays selected.
void NewShop::_Unapply_() {
  Product* p = Current();
  if (!p) return;
  SaveManager::ApplyCloth(p->clothType, "");
  UpdateCurrentCloth();
  UpdateButton();
}

// Covers the current type only, which suffices after buying, applying or unapplying, as those
// touch no other type's record.
void NewShop::UpdateCurrentCloth() {
  for (Product* p : ProductsOfType()) SetShown(*p, p->IsApplied());
}

// Handles without a target are reported as an empty string or false, so a dump works even when
// widgets are absent.
void NewShop::Dump(nlohmann::json& out) const {
  out["currentClothTypeNum"] = currentClothTypeNum;
  out["currentClothNum"] = currentClothNum;
  out["currentProduct"] = {{"prodName", currentProduct.prodName},
                           {"price", currentProduct.price},
                           {"level", currentProduct.level},
                           {"clothType", ToString(currentProduct.clothType)}};
  out["productsOfType"] = ProductsOfType().size();
  auto text = [](const pk::Handle<pk::Text>& h) { return h ? h->text : std::string(); };
  out["clothTypeText"] = text(clothTypeText);
  out["clothNameText"] = text(clothNameText);
  out["clothPriceText"] = text(clothPriceText);
  auto on = [](const pk::Handle<pk::Object>& h) { return h && h->activeSelf(); };
  out["buyButton"] = on(buyButton);
  out["applyButton"] = on(applyButton);
  out["unapplyButton"] = on(unapplyButton);
  out["arrowPrev"] = on(arrowPrev);
  out["arrowNext"] = on(arrowNext);
  out["arrowTypePrev"] = on(arrowTypePrev);
  out["arrowTypeNext"] = on(arrowTypeNext);
}

}  // namespace pufkin

namespace pufkin {

// Once the shop is gone a tap does nothing, not even click. typeNum is passed on unchecked because
// _ChangeTypeTo_ ignores values out of range.
void TypeButton3D::OnPointerTap(const pk::PointerEvent&) {
  if (NewShop* s = shop.Get()) {
    if (SoundManager* sm = SoundManager::Instance.Get()) sm->Click();
    s->_ChangeTypeTo_(typeNum);
  }
}

}  // namespace pufkin
