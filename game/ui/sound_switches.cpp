#include "game/ui/sound_switches.h"

#include "engine/core/world.h"
#include "engine/store/key_value_store.h"

namespace pufkin {

namespace {
// Read straight from the world's store until the saved-state accessors take this over. With no
// store at all (a scene without saved state) both switches are on, as on a fresh install.
bool FlagDefaultTrue(const pk::World& world, const char* key) {
  const auto* store = world.GetService<pk::KeyValueStore>();
  if (!store || !store->HasKey(key)) return true;
  return store->GetInt(key) == 1;
}
}  // namespace

bool MusicSwitchOn(const pk::World& world) { return FlagDefaultTrue(world, "musicOn"); }
bool SoundsSwitchOn(const pk::World& world) { return FlagDefaultTrue(world, "soundsOn"); }

}  // namespace pufkin
