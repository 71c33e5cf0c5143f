// The 3D games' scenes are registered at the build indices the settings give them.
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "game/scenes/play_script_calls.h"
#include "game/scenes/scenes.h"

namespace pufkin {

void RegisterPlayScenes(pk::World& world) {
  RegisterPlayScriptCalls();
  const int runner = world.settings().GetInt("games.runnerBuildIndex", kDefaultRunnerIndex);
  const int catcher = world.settings().GetInt("games.catchBuildIndex", kDefaultCatchIndex);
  auto fixed = [](int i) { return i == kMainSceneIndex || i == kDollSceneIndex || i == kLoaderSceneIndex; };
  if (fixed(runner) || fixed(catcher) || runner == catcher || runner < 0 || catcher < 0) {
    // A clash would replace the room or the doll scene: keep the defaults instead.
    pk::Log::Error("games.runnerBuildIndex ", runner, " / games.catchBuildIndex ", catcher,
                   " clash with other scenes; using ", kDefaultRunnerIndex, " and ", kDefaultCatchIndex);
    world.RegisterScene(kDefaultRunnerIndex, std::string(kRunnerSceneName), BuildRunnerScene);
    world.RegisterScene(kDefaultCatchIndex, std::string(kCatchSceneName), BuildCatchScene);
    return;
  }
  world.RegisterScene(runner, std::string(kRunnerSceneName), BuildRunnerScene);
  world.RegisterScene(catcher, std::string(kCatchSceneName), BuildCatchScene);
}

}  // namespace pufkin
