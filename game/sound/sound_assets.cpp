/*
 * Loads clips by name through the world's audio service, registering the generated folder as a
 * search place before each load, so callers need no setup of their own.
 */
#include "game/sound/sound_assets.h"

#include "engine/audio/audio.h"
#include "engine/core/world.h"

namespace pufkin {

namespace {
pk::Audio& AudioWithAssets(pk::World& world) {
  auto& audio = world.EnsureService<pk::Audio>();
  audio.AddSearchDir(GeneratedAssetsDir(world));
  return audio;
}
}  // namespace

std::string GeneratedAssetsDir(const pk::World& world) {
  std::string dir = world.settings().GetString("app.generatedDir");
  // An empty setting counts as unset and gives the folder compiled in.
  return dir.empty() ? std::string(PUFKIN_GENERATED_DIR) : dir;
}

pk::AudioClipPtr LoadSound(pk::World& world, std::string_view name) {
  return AudioWithAssets(world).LoadClip(name, pk::AudioLoad::Decompress);
}

pk::AudioClipPtr LoadMusic(pk::World& world, std::string_view name) {
  return AudioWithAssets(world).LoadClip(name, pk::AudioLoad::Stream);
}

}  // namespace pufkin
