/*
 * Looks up a screen by its type name, so that shop code can open the room's main screen without
 * including its class.
 */
#include "game/shop/shop_screens.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/ui/gui_window.h"

namespace pufkin::shop_screens {

GUIWindow* FindScreen(pk::World& world, std::string_view typeName) {
  std::vector<GUIWindow*> screens;
  world.FindObjectsOfType(screens, true);
  // With several screens of that type, the first one found wins.
  for (GUIWindow* s : screens)
    if (s->TypeName() == typeName) return s;
  return nullptr;
}

bool OpenGameplay(pk::World& world) {
  GUIWindow* gameplay = FindScreen(world, kGameplayScreen);
  if (!gameplay) {
    pk::Log::Warning("The scene has no screen ", kGameplayScreen);
    return false;
  }
  // Reached only with a screen found; the warning above covers the other case.
  gameplay->Open();
  return true;
}

}  // namespace pufkin::shop_screens
