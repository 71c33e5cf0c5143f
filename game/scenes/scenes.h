#pragma once
// The game's scene list. Scene structure lives in code: each scene has one builder function that
// creates its objects, and the subsystems add their objects to those builders.
#include <string_view>

namespace pk {
class World;
}

namespace pufkin {

// The room. Mini-games, the doll scene and the game-over screen come back here by build index.
constexpr int kMainSceneIndex = 0;
constexpr std::string_view kMainSceneName = "Main";
// The doll scene (opened from the room).
constexpr int kDollSceneIndex = 1;
// The first scene of every run: it holds the loading screen, which survives and loads the room.
// Kept far from the low indices, which the 3D games take from the settings.
constexpr int kLoaderSceneIndex = 100;
constexpr std::string_view kLoaderSceneName = "Loader";

// Registers every scene of the game with the world.
void RegisterScenes(pk::World& world);
// Opens the first scene of a run.
void StartGame(pk::World& world);

// Scene builders.
void BuildMainScene(pk::World& world);
void BuildLoaderScene(pk::World& world);

}  // namespace pufkin
