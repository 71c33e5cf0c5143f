/*
 * Turns the shared enums into their declared names through one table per enum and a common
 * bounds-checked lookup. SaveManager builds saved keys from some of these names, so their spelling
 * is part of the save format.
 */
#include "game/state/types.h"

#include <array>

namespace pufkin {

namespace {

// N comes from the table's length. Anything outside it, negative numbers included, becomes its
// decimal text: 7 gives "7".
template <size_t N>
std::string Name(const std::array<const char*, N>& names, int32_t v) {
  if (v >= 0 && static_cast<size_t>(v) < N) return names[static_cast<size_t>(v)];
  return std::to_string(v);
}

}  // namespace

std::string ToString(ActionType v) {
  static constexpr std::array<const char*, 6> kNames{"Food", "Shower", "Smile", "Sleep", "Fap", "None"};
  return Name(kNames, static_cast<int32_t>(v));
}
std::string ToString(TouchZoneType v) {
  static constexpr std::array<const char*, 6> kNames{"Puzo", "Mouth", "Eye", "Hand", "Foot", "Fap"};
  return Name(kNames, static_cast<int32_t>(v));
}
// The table order must follow the enum numbers, since the value is the index; swapping two entries
// would swap purchase keys.
std::string ToString(ProductTypen v) {
  static constexpr std::array<const char*, 4> kNames{"Food", "Cloth", "Coins", "Background"};
  return Name(kNames, static_cast<int32_t>(v));
}
// These names end the "applied" keys, so Legs reads "appliedLegs".
std::string ToString(ClothType v) {
  static constexpr std::array<const char*, 6> kNames{"Head", "Accessories", "Shirt", "Legs", "Foot", "Background"};
  return Name(kNames, static_cast<int32_t>(v));
}
std::string ToString(EmotionType v) {
  static constexpr std::array<const char*, 11> kNames{"None",   "Smile1", "Smile2",  "Smile3", "NoEmo1", "NoEmo2",
                                                      "Sad",    "Wow",    "Talking", "Wow2",   "Angry"};
  return Name(kNames, static_cast<int32_t>(v));
}
std::string ToString(EyesType v) {
  static constexpr std::array<const char*, 4> kNames{"Simple", "Lock", "Emo1", "Angry"};
  return Name(kNames, static_cast<int32_t>(v));
}

}  // namespace pufkin
