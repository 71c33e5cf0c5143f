#pragma once
// Pictures of the room looks the background page adds to the room's own: an undersea wall, a
// candy land, a winter forest, a beach and a rainbow sky. 256 x 256, tileable sideways; the same
// picture is the tile's thumbnail.
#include <string_view>

#include "engine/render/texture.h"

namespace pufkin::background_pictures {

// Null for a name that is not one of these looks.
pk::TexturePtr Paint(std::string_view name);

inline constexpr const char* kSea = "Морское дно";
inline constexpr const char* kCandy = "Конфетная страна";
inline constexpr const char* kWinter = "Зимняя сказка";
inline constexpr const char* kBeach = "Пляж";
inline constexpr const char* kRainbow = "Радуга";
inline constexpr const char* kNames[] = {kSea, kCandy, kWinter, kBeach, kRainbow};

}  // namespace pufkin::background_pictures
