#pragma once
// The game's shared enums. Their numbers are part of the saved state (need indices, slot names)
// and of designer data, so values never move.
#include <cstdint>
#include <string>
#include <string_view>

namespace pufkin {

// The care actions; also the index of a need and of the room's action objects.
enum class ActionType : int32_t { Food = 0, Shower = 1, Smile = 2, Sleep = 3, Fap = 4, None = 5 };
constexpr int kNeedCount = 4;  // Food, Shower, Smile, Sleep carry a need

// The touchable zones of Pufkin's body.
enum class TouchZoneType : int32_t { Puzo = 0, Mouth = 1, Eye = 2, Hand = 3, Foot = 4, Fap = 5 };

// Product kinds of the shop. The lower-cased name is part of the purchase key.
enum class ProductTypen : int32_t { Food = 0, Cloth = 1, Coins = 2, Background = 3 };

// Wardrobe slots (at most one product applied per slot). The name is part of the "applied" key.
enum class ClothType : int32_t { Head = 0, Accessories = 1, Shirt = 2, Legs = 3, Foot = 4, Background = 5 };
constexpr int kClothTypeCount = 6;

// The shop catalogue's own 2D cloth slot: carried with a product, no behaviour depends on it.
enum class ProductClothType : int32_t {
  Hat = 0, Face = 1, Neck = 2, Body = 3, DownBody = 4, Tatoo = 5, Breast = 6, Color = 7, Legs = 8
};

// Pufkin's face expressions and eye states.
enum class EmotionType : int32_t {
  None = 0, Smile1 = 1, Smile2 = 2, Smile3 = 3, NoEmo1 = 4, NoEmo2 = 5, Sad = 6, Wow = 7, Talking = 8,
  Wow2 = 9, Angry = 10
};
enum class EyesType : int32_t { Simple = 0, Lock = 1, Emo1 = 2, Angry = 3 };

// Names as declared. A value outside the enum gives its number, the way the saved keys of such a
// value would read.
std::string ToString(ActionType v);
std::string ToString(TouchZoneType v);
std::string ToString(ProductTypen v);
std::string ToString(ClothType v);
std::string ToString(EmotionType v);
std::string ToString(EyesType v);

}  // namespace pufkin
