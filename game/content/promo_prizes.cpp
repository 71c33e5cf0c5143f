/*
 * Turns a JSON list of shops into PromoPrizeShop values, in file order. A shop goes through its
 * checks one after another and drops out at the first failure, while the rest of the list goes on.
 * The caller gets the shops that passed together with the messages, so a non-empty error list can
 * still come with usable shops.
 */
#include "game/content/promo_prizes.h"

#include <algorithm>
#include <iterator>

namespace pufkin::content {

Result<std::vector<PromoPrizeShop>> ReadPromoPrizes(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  Result<std::vector<PromoPrizeShop>> r;
  auto doc = ReadJsonFile(path, errors);
  if (doc && !doc->is_object()) errors.Add("", "expected an object at the top level");
  if (doc && doc->is_object()) {
    ContentReader root(*doc, errors);
    static const char* const kKinds[] = {"Food", "Cloth", "Coins", "Background"};
    root.Each("shops", [&](ContentReader& e, size_t) {
      PromoPrizeShop shop;
      // The single & runs both Require calls even when the first fails, so one pass checks both
      // fields.
      if (!(e.Require("productsType", shop.productsType) & e.Require("products", shop.products))) return;
      if (std::find(std::begin(kKinds), std::end(kKinds), shop.productsType) == std::end(kKinds))
        return e.Error("productsType", "expected Food, Cloth, Coins or Background");
      if (shop.products.empty()) return e.Error("products", "expected at least one product");
      if (std::any_of(shop.products.begin(), shop.products.end(), [](const std::string& p) { return p.empty(); }))
        return e.Error("products", "a product name is empty");
      r.value.push_back(std::move(shop));
    });
  }
  r.errors = errors.Take();
  return r;
}

}  // namespace pufkin::content
