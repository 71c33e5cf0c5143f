#pragma once
// The game's scenes by build index and name. The 3D games' indices are settings; these are fixed.
#include <string_view>

namespace pufkin {

// The room. Mini-games, the doll scene and the game-over screen come back here by build index.
inline constexpr int kMainSceneIndex = 0;
inline constexpr std::string_view kMainSceneName = "Main";
// The doll scene (opened from the room).
inline constexpr int kDollSceneIndex = 1;
inline constexpr std::string_view kDollSceneName = "Doll";
// The 3D games: their build indices are the settings "games.runnerBuildIndex" and
// "games.catchBuildIndex" (these are the defaults when a setting is missing).
inline constexpr std::string_view kRunnerSceneName = "Runner";
inline constexpr std::string_view kCatchSceneName = "Catch";
inline constexpr int kDefaultRunnerIndex = 2;
inline constexpr int kDefaultCatchIndex = 3;
// The first scene of every run: it holds the loading screen, which survives and loads the room.
// Kept far from the low indices, which the 3D games take from the settings.
inline constexpr int kLoaderSceneIndex = 100;
inline constexpr std::string_view kLoaderSceneName = "Loader";

}  // namespace pufkin
