#include "game/scenes/scenes.h"

#include <string>

#include "engine/core/world.h"

namespace pufkin {

void RegisterScenes(pk::World& world) {
  world.RegisterScene(kMainSceneIndex, std::string(kMainSceneName), BuildMainScene);
  world.RegisterScene(kLoaderSceneIndex, std::string(kLoaderSceneName), BuildLoaderScene);
  world.RegisterScene(kDollSceneIndex, std::string(kDollSceneName), BuildDollScene);
  RegisterPlayScenes(world);
}

void StartGame(pk::World& world) { world.LoadScene(kLoaderSceneIndex); }

}  // namespace pufkin
