#pragma once
// The shop's catalogue files: content/shop/foods.json (the food page, also what the plates offer)
// and content/shop/backgrounds.json (the background page). Each has a "products" list; a product
// needs a non-empty unique "name" (the key of its saved records), a whole "price" >= 0 and a
// whole "level" from 1 to 101. A food also needs whole "points" >= 0 and a "picture" with a known
// "kind" and optional "colors" ("#RRGGBB" texts). "forAds", "exclusive" (true/false),
// "adsCount" (whole >= 0) and "id" (text) are optional.
#include <cstdint>
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kFoodsFile = "shop/foods.json";
inline constexpr const char* kBackgroundsFile = "shop/backgrounds.json";

struct CatalogueEntry {
  std::string name;
  int32_t price = 0;
  int32_t level = 1;
  int32_t points = 0;
  int32_t adsCount = 0;
  bool forAds = false;
  bool exclusive = false;
  std::string id;
  std::string pictureKind;
  std::vector<uint32_t> pictureColors;  // 0xRRGGBB
};

// The picture kinds the game can paint (game/shop/food_pictures.cpp paints each).
const std::vector<std::string>& FoodPictureKinds();

// Bad entries are reported and left out; the good ones come in file order.
Result<std::vector<CatalogueEntry>> ReadFoods(const std::string& path, const std::string& shown = {});
Result<std::vector<CatalogueEntry>> ReadBackgrounds(const std::string& path, const std::string& shown = {});

}  // namespace pufkin::content
