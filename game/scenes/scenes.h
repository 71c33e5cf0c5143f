#pragma once
// The game's scene list. Scene structure lives in code: each scene has one builder function that
// creates its objects, and the subsystems add their objects to those builders.
#include "game/state/scene_indices.h"

namespace pk {
class World;
}

namespace pufkin {

// The engine's services the game runs on, in the order they must be made (later ones look up
// earlier ones): audio, 3D and 2D physics, the renderer, the UI. The saved store comes first and
// is the caller's (a file for the app, memory for tests and benchmarks).
void AddServices(pk::World& world);
// Registers every scene of the game with the world.
void RegisterScenes(pk::World& world);
// Opens the first scene of a run.
void StartGame(pk::World& world);

// Scene builders.
void BuildMainScene(pk::World& world);
void BuildLoaderScene(pk::World& world);
void BuildDollScene(pk::World& world);
void BuildRunnerScene(pk::World& world);
void BuildCatchScene(pk::World& world);
// The runner and the catch game, at the build indices the settings give them.
void RegisterPlayScenes(pk::World& world);

}  // namespace pufkin
