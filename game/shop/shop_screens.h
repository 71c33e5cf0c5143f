#pragma once
// What the wardrobe, the coins shop and the tricks screen share: the way back to the room's main
// screen (found by its type name: the room is built above the shop) and the coin counter texts.
#include <functional>
#include <string_view>

namespace pk {
class World;
}

namespace pufkin {

class GUIWindow;

namespace shop_screens {
inline constexpr std::string_view kGameplayScreen = "WindowGameplay";
// The scene's screen of that type name (closed ones included), or null.
GUIWindow* FindScreen(pk::World& world, std::string_view typeName);
// Opens the room's main screen; false (logged) when the scene has none.
bool OpenGameplay(pk::World& world);
}  // namespace shop_screens

}  // namespace pufkin
