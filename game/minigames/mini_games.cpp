/*
 * Finds the mini-games' screens by type name, switches between two of them and pays out coins.
 * Each lookup searches the world again, so no screen pointer is held here between calls.
 */
#include "game/minigames/mini_games.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/state/save_manager.h"
#include "game/ui/gui_window.h"

namespace pufkin {

GUIWindow* MiniGames::FindScreen(const pk::World& world, std::string_view typeName) {
  std::vector<GUIWindow*> screens;
  world.FindObjectsOfType(screens, true);
  for (GUIWindow* s : screens)
    if (s->TypeName() == typeName) return s;
  return nullptr;
}

// Any screen of that type on show (a scene may hold more than one, e.g. a test's own).
bool MiniGames::IsShown(const pk::World& world, std::string_view typeName) {
  std::vector<GUIWindow*> screens;
  world.FindObjectsOfType(screens, true);
  for (GUIWindow* s : screens)
    if (s->TypeName() == typeName && s->object().activeInHierarchy()) return true;
  return false;
}

// The next screen opens before the last closes; naming the same screen twice opens it and skips
// the close.
void MiniGames::SwitchScreens(pk::World& world, std::string_view from, std::string_view to) {
  GUIWindow* next = FindScreen(world, to);
  GUIWindow* last = FindScreen(world, from);
  if (!next) pk::Log::Warning("Mini-games: the scene has no screen ", to);
  if (next) next->Open();
  if (last && last != next) last->Close();
}

void MiniGames::PayCoins(int coins) {
  // The sum is stored before the event goes out, so a listener that reads the count gets the new
  // one.
  SaveManager::SetCoinsCount(WrappingAdd(SaveManager::coinsCount(), coins));
  coinsChanged.Publish();
}

}  // namespace pufkin
