/*
 * Puts the wardrobe's products on a character and shows the ones that the saved game has applied.
 * BuildPufkinClothes fills the component's list with hidden pieces, Start then calls
 * UpdateAllClothes, and both that pass and a single SetShown preview end in SetProductShown. What
 * is bought or applied is asked of SaveManager each time and not kept here, so a change in the
 * save shows only after another UpdateAllClothes or SetShown.
 */
#include "game/character/pufkin_clothes.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/character/pufkin_parts.h"
#include "game/content/wardrobe_file.h"
#include "game/state/save_manager.h"
#include "game/state/scene_indices.h"

namespace pufkin {

bool ClothProduct::IsBought() const { return SaveManager::IsProductBought(ProductTypen::Cloth, prodName); }
bool ClothProduct::IsApplied() const { return SaveManager::GetAppliedCloth(clothType) == prodName; }

void SetProductShown(pk::World& world, const ClothProduct& product, bool on, bool room) {
  if (pk::Object* o = product.productObject.Get()) o->SetActive(on);
  if (pk::Object* o = product.productObject2.Get()) o->SetActive(on);
  for (const auto& h : product.moreObjects)
    if (pk::Object* o = h.Get()) o->SetActive(on);
  // Only the first child is switched; the holder stays as it is. BuildPufkinClothes sets the name
  // for backgrounds alone, so its other products skip the search of the world.
  if (room && product.productSceneName.size() >= 2)
    if (pk::Object* holder = world.FindByName(product.productSceneName))
      if (!holder->children().empty()) holder->children().front()->SetActive(on);
}

void PufkinClothes::Awake() { Instance = this; }

void PufkinClothes::Start() { UpdateAllClothes(); }

bool PufkinClothes::inRoom() const { return world().activeScene().buildIndex == kMainSceneIndex; }

void PufkinClothes::UpdateAllClothes() {
  if (!SaveManager::store()) return;  // no saved game (a bare character): nothing is applied
  const bool room = inRoom();
  for (const ClothProduct& p : clothProducts) SetProductShown(world(), p, p.IsApplied(), room);
}

void PufkinClothes::SetShown(const ClothProduct& product, bool on) { SetProductShown(world(), product, on, inRoom()); }

void PufkinClothes::ShowMicro() {
  if (pk::Object* m = micro.Get()) m->SetActive(true);
}

void PufkinClothes::Dump(nlohmann::json& out) const {
  if (!SaveManager::store()) return;
  auto& list = out["clothProducts"] = nlohmann::json::array();
  nlohmann::json applied = nlohmann::json::object();
  for (const ClothProduct& p : clothProducts) {
    const pk::Object* o = p.productObject.Get();
    // The main piece's own switch: a product without pieces, such as a background, reports false
    // even while it is applied.
    const bool shown = o ? o->activeSelf() : false;
    list.push_back({{"prodName", p.prodName},
                    {"clothType", ToString(p.clothType)},
                    {"price", p.price},
                    {"level", p.level},
                    {"IsBought", p.IsBought()},
                    {"IsApplied", p.IsApplied()},
                    {"shown", shown}});
    if (p.IsApplied()) applied[ToString(p.clothType)] = p.prodName;
  }
  out["applied"] = applied;
  const pk::Object* m = micro.Get();
  out["micro"] = m && m->activeSelf();
}

void BuildPufkinClothes(pk::Object& root, PufkinParts& parts) {
  auto* clothes = root.AddComponent<PufkinClothes>();
  for (const content::WardrobeProduct& w : content::CurrentWardrobe(root.world().settings())) {
    ClothProduct p;
    p.prodName = w.name;
    // The catalogue's slot number is cast as it is, so its numbering has to match the values of
    // ClothType.
    p.clothType = static_cast<ClothType>(w.slot);
    p.price = w.price;
    p.level = w.level;
    p.model = w.model;
    if (p.clothType == ClothType::Background) p.productSceneName = w.name;
    std::vector<pk::Object*> pieces = BuildClothPieces(parts, w.model, w.colors);
    // The order comes from BuildClothPieces. Boots return ShoeL, ShaftL, ShoeR, ShaftR, so
    // productObject is the left shoe, productObject2 its shaft, and the two right pieces go to
    // moreObjects.
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i == 0) p.productObject = pieces[i];
      else if (i == 1) p.productObject2 = pieces[i];
      else p.moreObjects.push_back(pieces[i]);
    }
    clothes->clothProducts.push_back(std::move(p));
  }
  // The microphone of the throw-and-catch game's show, in his right paw.
  if (pk::Object* hand = parts.hands[1].Get()) {
    pk::Object* mic = root.world().CreateObject("Micro", hand);
    mic->localPosition = {0, 0.05f, -0.16f};
    mic->localRotation = pk::Quat::Euler(-20, 0, 0);
    auto handle = pk::Material::Toon(pk::Color::Hex(0x3A3A48));
    auto head = pk::Material::Toon(pk::Color::Hex(0xC9CED8));
    mic->AddComponent<pk::MeshRenderer>(pk::Mesh::Cylinder(0.045f, 0.3f), handle);
    // The head is a child of Micro, so the one switch on Micro covers both parts.
    pk::Object* ball = root.world().CreateObject("Head", mic);
    ball->localPosition = {0, 0.2f, 0};
    ball->AddComponent<pk::MeshRenderer>(pk::Mesh::Sphere(0.09f), head);
    mic->SetActive(false);
    clothes->micro = mic;
  }
}

}  // namespace pufkin
