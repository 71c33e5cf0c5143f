#pragma once
// One product of the shop's catalogue, and reading the catalogue from the designers' files
// (content/shop/foods.json, content/shop/backgrounds.json).
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"
#include "game/content/shop_catalogue.h"
#include "game/shop/food_pictures.h"
#include "game/state/types.h"

namespace pufkin {

struct Product {
  ProductTypen type = ProductTypen::Food;
  std::string name;  // shown on the tile; the key part of every saved record of the product
  bool forAds = false;
  int adsCount = 0;
  bool exclusive = false;  // hidden from the shop until it is owned
  int price = 0;
  int levelPoints = 0;  // a food's points when eaten
  int level = 1;        // the player level needed to buy it
  pk::TexturePtr image;
  pk::Color color = pk::Color::White();
  ProductClothType clothType = ProductClothType::Hat;
  pk::Template obj;  // a food's object on a plate (the care scene code fills it)
  std::string id;
  FoodPictureRecipe picture;  // how a food's image is painted
};

// The catalogue of `type` (Food or Background) from the content folder. Bad entries are logged
// (file, entry, field) and left out; the good ones come in file order.
std::vector<Product> LoadCatalogue(const pk::Settings& settings, ProductTypen type);
std::vector<Product> FromEntries(const std::vector<content::CatalogueEntry>& entries, ProductTypen type);

// Level ascending, then price ascending; equal keys keep catalogue order.
void SortByLevelThenPrice(std::vector<Product>& products);

}  // namespace pufkin
