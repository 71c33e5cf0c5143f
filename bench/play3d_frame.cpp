// The doll scene and the runner as the player sees them, on whatever GL the machine has (Mesa
// llvmpipe in CI, through SDL's offscreen driver) at 960 x 540, the same budget as the room's:
//   BM_DollFrame    one whole frame of the doll scene while the rag doll falls and settles (he is
//                   stood up and dropped again every two seconds), finished with glFinish.
//   BM_RunnerFrame  one whole frame of the runner with obstacles, coins and decorations flying
//                   and the background scrolling (the scene is reloaded, untimed, when a game ends).
// Budget 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/gl.h"
#include "engine/render/renderer.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/ui_service.h"
#include "game/character/doll_scene_controller.h"
#include "game/minigames/runner_game.h"
#include "game/room/main_controller.h"
#include "game/scenes/scenes.h"
#include "game/state/save_manager.h"

namespace {

double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

struct Game {
  pk::World world;
  std::unique_ptr<pk::Platform> platform;

  // The services the app makes, in its order, with a saved store in memory and no sound device.
  bool Start() {
    pk::Log::SetStderr(false);
    auto* store = world.AddService(std::make_unique<pk::KeyValueStore>(""));
    pufkin::SaveManager::SetStore(store);
    world.settings().Set("audio.output", "none");
    world.AddService(std::make_unique<pk::Audio>(world));
    world.AddService(std::make_unique<pk::Physics3D>(world));
    world.AddService(std::make_unique<pk::Physics2D>(world));
    world.AddService(std::make_unique<pk::Renderer>(world));
    world.AddService(std::make_unique<pk::UiService>(world));
    pk::PlatformOptions options;
    options.offscreen = true;
    platform = pk::CreateSdlPlatform(world, options);
    if (!platform) return false;
    pufkin::RegisterScenes(world);
    pufkin::StartGame(world);
    return true;
  }
  // Frames until the room controller runs and has drawn a frame.
  void RunToRoom() {
    for (int i = 0; i < 600 && !pufkin::MainController::Instance.Get(); ++i) Frame();
    Frame();
  }
  void Frame() {
    world.Frame(16667);
    pk::gl::f.Finish();
    platform->Present(world);
  }
  ~Game() { pufkin::SaveManager::SetStore(nullptr); }
};

template <class T>
T* OpenScene(Game& game, int index) {
  pufkin::MainController::Instance.Get()->OpenGame(index);
  for (int i = 0; i < 600 && !T::Instance.Get(); ++i) game.Frame();
  for (int i = 0; i < 30; ++i) game.Frame();  // warm-up: shaders, glyphs, uploads, the turn
  return T::Instance.Get();
}

void Report(benchmark::State& state, Game& game) {
  auto* renderer = game.world.GetService<pk::Renderer>();
  state.counters["budget_ms"] = 16.7;
  state.counters["draw_calls"] = renderer->stats().drawCalls;
  state.counters["rss_MiB"] = ResidentMiB();
}

void BM_DollFrame(benchmark::State& state) {
  auto game = std::make_unique<Game>();
  if (!game->Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  game->RunToRoom();
  auto* doll = pufkin::MainController::Instance.Get() ? OpenScene<pufkin::DollSceneController>(*game, 1) : nullptr;
  if (!doll) {
    state.SkipWithError("the doll scene did not load");
    return;
  }
  doll->_SetActiveAction_(0);
  int frames = 0;
  for (auto _ : state) {
    if (++frames % 120 == 0) {  // stand him up and drop him again
      doll->_SetActiveAction_(0);
      doll->_SetActiveAction_(0);
    }
    game->Frame();
  }
  Report(state, *game);
}
BENCHMARK(BM_DollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunnerFrame(benchmark::State& state) {
  auto game = std::make_unique<Game>();
  if (!game->Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  game->RunToRoom();
  auto* runner = pufkin::MainController::Instance.Get() ? OpenScene<pufkin::Game2Controller>(*game, 2) : nullptr;
  if (!runner) {
    state.SkipWithError("the runner did not load");
    return;
  }
  for (auto _ : state) {
    pufkin::Game2Controller* g = pufkin::Game2Controller::Instance.Get();
    if (!g || g->isGameOver()) {
      state.PauseTiming();
      game->world.LoadScene(2);
      for (int i = 0; i < 30; ++i) game->Frame();
      state.ResumeTiming();
    }
    game->Frame();
  }
  Report(state, *game);
}
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
