#pragma once
// The wardrobe: browses the catalogue of PufkinClothes one type at a time, previews the current
// product on Pufkin, and buys, applies and takes off products. At most one product per type is
// applied; the saved record of a type holds its name.
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/character/pufkin_clothes.h"
#include "game/state/types.h"

namespace pk {
class Material;
class MeshRenderer;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class NewShop final : public pk::Component {
 public:
  using Product = ClothProduct;
  using ClothType = pufkin::ClothType;

  // --- designer-set
  // PufkinClothes' own list, reached through its handle each time: the character may go first
  // when the scene ends.
  pk::Handle<PufkinClothes> clothesOwner;
  std::vector<Product>* clothProducts() const;
  int currentClothTypeNum = 0;
  int currentClothNum = 0;
  pk::Handle<pk::Text> clothTypeText, clothNameText, clothPriceText;
  pk::Handle<pk::Text> clothLevelText;  // "С 3 уровня" while the product is still locked
  Product currentProduct;
  pk::Handle<pk::Object> buyButton, applyButton, unapplyButton;
  std::vector<pk::Handle<pk::MeshRenderer>> buttons3D;  // one per type, in type order
  std::shared_ptr<pk::Material> matActive, matDisable;
  pk::Handle<pk::Object> arrowTypePrev, arrowTypeNext, arrowPrev, arrowNext;
  std::array<std::string, kClothTypeCount> clothTypeNames{"Голова", "Аксессуары", "Торс", "Ноги", "Обувь", "Локация"};
  // Called after a purchase changed the coins (the wardrobe screen's counter).
  std::function<void()> coinsChanged;

  void _ChangeTypeTo_(int typeNum);
  void ChangeClothProduct(int dir);
  void _NextType_();
  void _PrevType_();
  void _Buy_();
  void _Apply_();
  void _Unapply_();
  void UpdateAppliedClothes();
  void UpdateCurrentCloth();

  // The products of the current type, in catalogue order.
  std::vector<Product*> ProductsOfType() const;
  static int ClothTypeCount() { return kClothTypeCount; }

  static constexpr const char* kNotEnoughCoins = "Недостаточно монет";

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ClearThisClothType();
  void UpdateArrows();
  void UpdateButton();
  void UpdateProduct();
  Product* Current() const;
  void SetShown(const Product& p, bool on);
  void Say(const std::string& text);
};

}  // namespace pufkin

namespace pufkin {

// One of the wardrobe's 3D type buttons: a tap on it shows that type.
class TypeButton3D final : public pk::Component {
 public:
  pk::Handle<NewShop> shop;
  int typeNum = 0;

 protected:
  void OnPointerTap(const pk::PointerEvent&) override;
};

}  // namespace pufkin
