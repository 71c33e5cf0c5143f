#pragma once
// Pictures of the foods, painted in code from a kind and a few colours that the catalogue gives
// (content/shop/foods.json, "picture": {"kind": "apple", "colors": ["#E8453C"]}). One square
// picture serves the shop tile and the plate.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace pufkin {

struct FoodPictureRecipe {
  std::string kind;
  std::vector<pk::Color> colors;  // the kind's own colours when empty or short
};

// Every kind this painter knows (the catalogue's allowed kinds, content::FoodPictureKinds, must
// all be among them).
std::vector<std::string> PaintedFoodKinds();
bool IsFoodPictureKind(std::string_view kind);

// A `size` x `size` picture with alpha; an unknown kind paints a plain candy.
pk::TexturePtr PaintFood(const FoodPictureRecipe& recipe, int size = 128);

}  // namespace pufkin
