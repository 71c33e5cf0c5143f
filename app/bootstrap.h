#pragma once
// Everything `pufkin` does between reading its command line and exiting: the data folder, the
// log, the settings, the world with its services, the platform backend and the frame loop.
#include <nlohmann/json_fwd.hpp>
#include <atomic>
#include <memory>
#include <string>

#include "app/options.h"
#include "engine/core/settings.h"

namespace pk {
class World;
class Platform;
class ManualClock;
}  // namespace pk

namespace pufkin {

class Game {
 public:
  explicit Game(AppOptions options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Runs the game to the end and returns the process exit code.
  int Run();

  // Set from a signal handler: the loop ends after the current frame and the game quits properly.
  static std::atomic<bool> stopRequested;

 private:
  // `create` false: only work out where it is (nothing is written to disk).
  bool PrepareDataDir(bool create);
  bool CheckContentDir();
  void LoadSettings();
  nlohmann::json EffectiveSettings() const;
  // The engine services, in the order they depend on each other. Every subsystem that plugs into
  // the frame is created here and nowhere else.
  void CreateServices();
  bool CreatePlatform(bool needsRendering);
  int64_t RunRealTimeLoop();

  AppOptions options_;
  std::string dataDir_;
  std::string contentDir_;
  pk::Settings settings_;
  std::unique_ptr<pk::ManualClock> clock_;
  std::unique_ptr<pk::World> world_;
  std::unique_ptr<pk::Platform> platform_;
};

}  // namespace pufkin
