#pragma once
// The wardrobe's catalogue: content/wardrobe/*.json, one file per kind of clothes. Each product
// names the 3D piece the character code builds for it (`model`, from the list below, which must
// belong to the product's slot), its price in coins and the level it opens at.
//
//   {"products": [{"name": "Кепка", "type": "Head", "model": "cap", "colors": ["#E8455B"],
//                  "price": 120, "level": 1}]}
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/content/content_reader.h"

namespace pk {
class Settings;
}

namespace pufkin::content {

inline constexpr const char* kWardrobeFolder = "wardrobe";

// The wardrobe slots as the save names them, in slot order (Head 0 ... Background 5).
inline constexpr const char* kClothSlotNames[] = {"Head", "Accessories", "Shirt", "Legs", "Foot", "Background"};

struct ClothModel {
  const char* id;
  int slot;  // index into kClothSlotNames
};
// Every piece the character (and, for backgrounds, the room) knows how to build.
inline constexpr ClothModel kClothModels[] = {
    {"cap", 0},          {"beanie", 0},       {"tophat", 0},      {"crown", 0},       {"party", 0},
    {"cowboy", 0},       {"bunny", 0},        {"glasses_square", 1}, {"glasses_round", 1}, {"sunglasses", 1},
    {"star_glasses", 1}, {"bowtie", 1},       {"scarf", 1},       {"tshirt", 2},      {"sweater", 2},
    {"jacket", 2},       {"hoodie", 2},       {"tuxedo", 2},      {"cape", 2},        {"trousers", 3},
    {"shorts", 3},       {"skirt", 3},        {"overalls", 3},    {"sneakers", 4},    {"boots", 4},
    {"slippers", 4},     {"rainboots", 4},    {"flippers", 4},    {"brick", 5},       {"space", 5},
    {"stripes", 5},      {"forest", 5},       {"sea", 5},         {"candy", 5},
};

struct WardrobeProduct {
  std::string name;  // shown to the player and the key part of the saved records
  int slot = 0;      // index into kClothSlotNames
  std::string model;
  std::vector<std::string> colors;  // "#RRGGBB", the piece's main colour first; may be empty
  int32_t price = 0;
  int32_t level = 1;  // the unlock level it opens at (1: from the start)
};

// The slot of a model id, or -1 when no piece has that id.
int ClothModelSlot(std::string_view model);
// The slot of a saved slot name, or -1.
int ClothSlotOf(std::string_view name);

// One file of the folder.
Result<std::vector<WardrobeProduct>> ReadWardrobe(const std::string& path, const std::string& shown = {});
// The whole catalogue: every .json of the folder in name order, products in file order. A product
// whose name was already given (in this or an earlier file) is refused.
Result<std::vector<WardrobeProduct>> ReadWardrobeFolder(const std::string& folder, const std::string& shownFolder = {});
// The catalogue of the game's content folder, read once and kept (the errors logged once).
const std::vector<WardrobeProduct>& CurrentWardrobe(const pk::Settings& settings);

}  // namespace pufkin::content
