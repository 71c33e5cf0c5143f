#pragma once
// What Pufkin wears: the wardrobe's catalogue as 3D pieces on his bones (they follow him when he
// dances or falls as a rag doll) plus, for backgrounds, the room's looks found by name. Every
// character made from the template carries the whole catalogue, hidden, and shows the applied
// products on its first frame, so each scene that shows him shows him dressed.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/state/types.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

class PufkinParts;

// One wearable product (the wardrobe's NewShop::Product).
struct ClothProduct {
  std::string prodName;
  pk::Handle<pk::Object> productObject;   // the main piece on the character
  pk::Handle<pk::Object> productObject2;  // a second piece (the other shoe, a sleeve)
  std::vector<pk::Handle<pk::Object>> moreObjects;  // pieces past the two (trouser legs, boot shafts)
  std::string productSceneName;  // a room object whose first child shows it (used from 2 characters)
  ClothType clothType = ClothType::Head;
  int32_t price = 0;
  int32_t level = 1;  // the unlock level (ValuesController::GetLevel) it can be bought from
  std::string model;  // the piece's kind, for screens that draw it

  bool IsBought() const;   // bought as a Cloth product
  bool IsApplied() const;  // the applied name of its type is this product's
};

// Switches the product's pieces on or off; `room` also switches its room object (only the room
// scene has those). A missing room object is skipped.
void SetProductShown(pk::World& world, const ClothProduct& product, bool on, bool room);

class PufkinClothes final : public pk::Component {
 public:
  // The last character's clothes (set when created).
  static inline pk::Handle<PufkinClothes> Instance;

  // --- designer-set: the catalogue in display order, and the microphone prop
  std::vector<ClothProduct> clothProducts;
  pk::Handle<pk::Object> micro;

  // Every product set to IsApplied (its room object only in the room, build index 0).
  void UpdateAllClothes();
  void ShowMicro();
  // Shows or hides one product the way UpdateAllClothes does, for the wardrobe's previews.
  void SetShown(const ClothProduct& product, bool on);
  bool inRoom() const;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;
};

// Adds PufkinClothes to a freshly built character and builds every catalogue product's pieces on
// its bones, hidden (the template calls it). The catalogue is content/wardrobe/*.json.
void BuildPufkinClothes(pk::Object& root, PufkinParts& parts);

// The pieces of one product on a character's bones, hidden, or none for a model that has no
// piece on the character (backgrounds). Colours "#RRGGBB": the main colour first.
std::vector<pk::Object*> BuildClothPieces(PufkinParts& parts, const std::string& model,
                                          const std::vector<std::string>& colors);

}  // namespace pufkin
