#pragma once
// A room-like world for the care rules: the needs, the dialog, the shop screen with a small food
// catalogue, and the feeding action with three plates. No Pufkin: the rules do not need him.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "game/care/action_food.h"
#include "game/shop/window_shop.h"
#include "game/ui/ui_kit.h"
#include "tests/room/room_fixture.h"

namespace pufkin::test {

inline Product Food(std::string name, int price, int points, int level = 1) {
  Product p;
  p.type = ProductTypen::Food;
  p.name = std::move(name);
  p.price = price;
  p.levelPoints = points;
  p.level = level;
  p.picture.kind = "apple";
  p.obj = [](pk::Object& root) {
    auto* c = root.AddComponent<pk::CircleCollider2D>();
    c->isTrigger = true;
    root.AddComponent<FoodObject>();
  };
  return p;
}

class CareWorld : public RoomWorld {
 public:
  explicit CareWorld(std::vector<Product> foods = {}, std::vector<Product> backgrounds = {}) {
    needs = AddNeeds({14400, 28800, 10800, 57600});
    canvas = kit::BuildCanvas(world);
    shop = BuildShopScreen(*canvas, std::move(foods), std::move(backgrounds));
    dialog = kit::BuildDialog(*canvas);
    actionObj = world.CreateObject("ActionFood");
    actionObj->SetActive(false);
    food = actionObj->AddComponent<ActionFood>();
    for (int i = 0; i < 3; ++i) {
      pk::Object* plate = world.CreateObject("Plate" + std::to_string(i), actionObj);
      plates.push_back(plate->AddComponent<Plate>());
      food->plates.push_back(plate);
    }
  }
  // The Food need's gauge right now (as the needs model would show it).
  void SetNeed(ActionType need, float value) { needs->values[static_cast<size_t>(need)] = value; }
  FoodObject* FoodOn(int plate) const {
    pk::Object* p = &plates[static_cast<size_t>(plate)]->object();
    for (pk::Object* c : p->children())
      if (!c->destroyPending())
        if (auto* f = c->GetComponent<FoodObject>()) return f;
    return nullptr;
  }
  bool PlateShown(int plate) const { return plates[static_cast<size_t>(plate)]->object().activeSelf(); }
  void Seconds(float s) {
    for (int i = 0, n = static_cast<int>(s * 50 + 0.5f); i < n; ++i) Frame();
  }

  ValuesController* needs = nullptr;
  pk::Object* canvas = nullptr;
  WindowShop* shop = nullptr;
  WindowDialog* dialog = nullptr;
  pk::Object* actionObj = nullptr;
  ActionFood* food = nullptr;
  std::vector<Plate*> plates;
};

}  // namespace pufkin::test
