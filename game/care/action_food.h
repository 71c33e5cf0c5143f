#pragma once
// Feeding: plates in front of Pufkin, each with one food from the player's stock (the cheapest
// first). The player drags a food to his mouth; he eats it unless he is full, and the plate is
// refilled from the stock. With nothing in stock the player is offered the shop.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/shop/product.h"

namespace pk {
class Object;
}

namespace pufkin {

class FoodObject;
class WindowShop;

class ActionFood final : public pk::Component {
 public:
  // --- designer-set
  std::vector<pk::Handle<pk::Object>> plates;  // each with a Plate, in order
  pk::AudioClipPtr firstClip;
  std::vector<pk::AudioClipPtr> clips, clips18, hrrs, stopSounds;
  // YES of the empty-stock question: the shop's food page (the scene code knows the screens).
  std::function<void()> openShop;

  void UpdateFood();
  void RemoveAndUpdate(pk::Object* foodObj);
  // The food products by price (ties in catalogue order) with stock above 0.
  std::vector<Product> AvailableProducts() const;
  // The first available product not on any plate; false when there is none.
  bool GetNextAval(Product& out) const;
  void UpdatePlates();
  void SaySomething();
  void PlayRandom();
  void PlayHrr();
  void PlayDont();

  static constexpr const char* kNoFoodQuestion =
      "В наличии нет конфет. Их можно купить в магазине за монеты. Перейти в магазин?";
  static constexpr float kRemarkDelay = 0.5f;

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;

 private:
  const std::vector<Product>& Foods() const;
  void FillPlates();
};

class Plate final : public pk::Component {
 public:
  pk::Handle<ActionFood> action;  // the feeding action (found above the plate when empty)

  // A food reached the mouth.
  void Eat(FoodObject& obj);
  // Puts a food on the plate; null takes the next available one.
  void InitProduct(const Product* prod);
  void UpdatePlates();
  const std::string& currentCandy() const { return currentCandy_; }

  static constexpr float kHideEmptyAfter = 0.1f;
  static constexpr float kFullAt = 99;  // the Food need at which Pufkin refuses

  void Dump(nlohmann::json& out) const override;

 private:
  ActionFood* Action() const;
  std::string currentCandy_;
};

// One food on a plate: dragged with the finger, eaten when it touches the mouth.
class FoodObject final : public pk::Component {
 public:
  pk::Handle<pk::Object> eyes;  // the pupils that follow the food; "BLACK" when empty
  std::string candyName;
  int points = 0;
  float designedScale = 1;   // what the appearing animation grows the food to
  float dragPlaneZ = -2;     // world z of a dragged food
  pk::Vec2 fingerOffset{-0.12f, 0.12f};  // a dragged food sits just beside the finger, not under it

  bool isPushed() const { return isPushed_; }
  static constexpr float kAppearSeconds = 0.35f;
  static constexpr float kPupilReach = 0.13f;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time&) override;
  void OnPointerDown(const pk::PointerEvent&) override;
  void OnPointerUp(const pk::PointerEvent&) override;
  void OnTriggerEnter(const pk::ContactEvent& e) override;
  void OnDisable() override;

 private:
  void Release();
  bool isPushed_ = false;
};

// Keeps a 2D trigger tagged "mouth" over Pufkin's mouth, in the plane the food is dragged in:
// his head moves with his animation, and the food's plane is nearer the camera than his face.
class MouthTarget final : public pk::Component {
 public:
  pk::Handle<pk::Object> mouth;  // the point on Pufkin's face
  float planeZ = -2;

 protected:
  void LateFollow();
  void Update(const pk::Time&) override { LateFollow(); }
  void Start() override { LateFollow(); }
};

}  // namespace pufkin
