#pragma once
// What the mini-games share: the screens they switch between (found by type name, since the
// room's own screens live in an area above this one) and what they announce to the room.
#include <string_view>

#include "engine/core/event.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

class GUIWindow;

class MiniGames {
 public:
  // A game has written coins into the saved store; the room refreshes its coin counter.
  static inline pk::Event<> coinsChanged;

  // The screen of this type among the scene's screens, closed ones included; null when absent.
  static GUIWindow* FindScreen(const pk::World& world, std::string_view typeName);
  // Whether a screen of this type is open.
  static bool IsShown(const pk::World& world, std::string_view typeName);
  // Opens `to` and closes `from` (either may be missing: logged, and the other still switches).
  static void SwitchScreens(pk::World& world, std::string_view from, std::string_view to);
  // Adds coins to the saved count and tells the room.
  static void PayCoins(int coins);

  // Where the in-room game pages are drawn: below the room, out of the room camera's sight.
  static constexpr float kPagesY = -33;
};

}  // namespace pufkin
