#include "engine/core/world.h"
#include "game/scenes/scenes.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

// What the player sees while the room loads: the loading screen, which survives every later scene
// load and loads the room on its first frame.
void BuildLoaderScene(pk::World& world) { kit::BuildLoadingScreen(world); }

}  // namespace pufkin
