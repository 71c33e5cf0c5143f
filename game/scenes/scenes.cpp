/*
 * Prepares a world in three steps: it adds the services, registers the scenes with a builder
 * function for each, and then loads the loader scene, so the first two steps come before
 * StartGame.
 */
#include "game/scenes/scenes.h"

#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_service.h"

namespace pufkin {

void AddServices(pk::World& world) {
  world.AddService(std::make_unique<pk::Audio>(world));
  world.AddService(std::make_unique<pk::Physics3D>(world));
  world.AddService(std::make_unique<pk::Physics2D>(world));
  // The renderer draws nothing until a platform gives it a GL context; the UI draws through it.
  world.AddService(std::make_unique<pk::Renderer>(world));
  world.AddService(std::make_unique<pk::UiService>(world));
}

void RegisterScenes(pk::World& world) {
  // The builders are passed as functions, not called here, so the objects of a scene are not made
  // at this point.
  world.RegisterScene(kMainSceneIndex, std::string(kMainSceneName), BuildMainScene);
  world.RegisterScene(kLoaderSceneIndex, std::string(kLoaderSceneName), BuildLoaderScene);
  world.RegisterScene(kDollSceneIndex, std::string(kDollSceneName), BuildDollScene);
  RegisterPlayScenes(world);
}

void StartGame(pk::World& world) { world.LoadScene(kLoaderSceneIndex); }

}  // namespace pufkin
