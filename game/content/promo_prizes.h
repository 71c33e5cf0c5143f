#pragma once
// content/online/promo_prizes.json: the shop pages whose products the administrator's promo page
// offers as prizes, in the page's order. Until the shop catalogue is read here too, the product
// names are listed in this file.
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kPromoPrizesFile = "online/promo_prizes.json";

struct PromoPrizeShop {
  std::string productsType;           // "Food", "Cloth", "Coins" or "Background"
  std::vector<std::string> products;  // the products' names, none empty
};

// "shops": a list of {"productsType", "products"}; an entry with an unknown kind or without
// products is left out.
[[nodiscard]] Result<std::vector<PromoPrizeShop>> ReadPromoPrizes(const std::string& path, const std::string& shown = {});

}  // namespace pufkin::content
