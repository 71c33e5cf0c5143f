// The room as the player sees it, on whatever GL the machine has (Mesa llvmpipe in CI, through
// SDL's offscreen driver) at 540 x 960:
//   BM_RoomFrame      one whole frame of the running room — Pufkin's animation, face and needs,
//                     physics, the HUD and the 3D room drawn, finished with glFinish — per the
//                     graphics quality (0 low, 1 best). Budget 16.7 ms.
//   BM_GamePageFrame  one whole frame of the room with a mini-game page shown and playing (0 apple
//                     aim, 1 catch Brumka, 2 space, 3 snake), best quality. Budget 16.7 ms.
//   BM_RoomColdStart  from an empty process state (world, services, offscreen GL context) through
//                     the loading scene to the first finished frame of the room.
// Both report the resident memory (VmRSS) once the room runs, in MiB.
//
// PK_BENCH_ROOM_SHOT=/tmp/room.png writes one frame of the room as a PNG.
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
#include "game/scenes/scenes.h"
#include "game/minigames/game_page.h"
#include "game/room/main_controller.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"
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

void BM_RoomFrame(benchmark::State& state) {
  auto game = std::make_unique<Game>();
  if (!game->Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  game->RunToRoom();
  if (!pufkin::MainController::Instance.Get()) {
    state.SkipWithError("the room did not load");
    return;
  }
  if (state.range(0) == 0) pufkin::MainController::Instance.Get()->_ChangeGraphics_();
  for (int i = 0; i < 30; ++i) game->Frame();  // warm-up: shaders, glyphs, uploads
  if (const char* shot = std::getenv("PK_BENCH_ROOM_SHOT"); shot && state.range(0) == 1)
    game->platform->SaveScreenshot(game->world, shot);
  for (auto _ : state) game->Frame();
  auto* renderer = game->world.GetService<pk::Renderer>();
  state.counters["budget_ms"] = 16.7;
  state.counters["draw_calls"] = renderer->stats().drawCalls;
  state.counters["meshes"] = renderer->stats().meshes;
  state.counters["rss_MiB"] = ResidentMiB();
}
BENCHMARK(BM_RoomFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GamePageFrame(benchmark::State& state) {
  auto game = std::make_unique<Game>();
  if (!game->Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  game->RunToRoom();
  if (!pufkin::MainController::Instance.Get()) {
    state.SkipWithError("the room did not load");
    return;
  }
  pufkin::SaveManager::SetLevelPoints(5000);  // every page open
  game->Frame();
  if (auto* dialog = pufkin::Windows::GetWindow<pufkin::WindowDialog>(game->world); dialog && dialog->object().activeSelf())
    dialog->_OK_();
  auto* pages = game->world.FindObjectOfType<pufkin::GamePage>(true);
  if (!pages) {
    state.SkipWithError("the room has no game pages");
    return;
  }
  pages->_ChooseGame_(static_cast<int>(state.range(0)));
  for (int i = 0; i < 60; ++i) game->Frame();  // warm-up, and the game under way
  for (auto _ : state) game->Frame();
  auto* renderer = game->world.GetService<pk::Renderer>();
  state.counters["budget_ms"] = 16.7;
  state.counters["draw_calls"] = renderer->stats().drawCalls;
  state.counters["rss_MiB"] = ResidentMiB();
}
BENCHMARK(BM_GamePageFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoomColdStart(benchmark::State& state) {
  double rss = 0;
  for (auto _ : state) {
    auto game = std::make_unique<Game>();
    if (!game->Start()) {
      state.SkipWithError("no GL context");
      return;
    }
    game->RunToRoom();
    rss = ResidentMiB();
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["rss_MiB"] = rss;
}
BENCHMARK(BM_RoomColdStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
