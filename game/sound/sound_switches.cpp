#include "game/sound/sound_switches.h"

#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/state/save_manager.h"

namespace pufkin {

namespace {
// Scenes without the saved-state wiring (tools, some tests) still have the world's store, or
// nothing at all: then both switches are on, as on a fresh install.
bool FlagFromWorld(const pk::World& world, const char* key) {
  const auto* store = world.GetService<pk::KeyValueStore>();
  if (!store || !store->HasKey(key)) return true;
  return store->GetInt(key) == 1;
}
}  // namespace

bool MusicSwitchOn(const pk::World& world) {
  return SaveManager::store() ? SaveManager::musicOn() : FlagFromWorld(world, "musicOn");
}

bool SoundsSwitchOn(const pk::World& world) {
  return SaveManager::store() ? SaveManager::soundsOn() : FlagFromWorld(world, "soundsOn");
}

}  // namespace pufkin
