// The room as the player sees it, on whatever GL the machine has (Mesa llvmpipe in CI, through
// SDL's offscreen driver) at 540 x 960:
//   BM_RoomFrame      one whole frame of the running room — Pufkin's animation, face and needs,
//                     physics, the HUD and the 3D room drawn, finished with glFinish — per the
//                     graphics quality (0 low, 1 best). Budgets: median 8 ms, p99 10 ms (each
//                     frame timed on its own), 0 heap allocations a frame.
//   BM_GamePageFrame  one whole frame of the room with a mini-game page shown and playing (0 apple
//                     aim, 1 catch Brumka, 2 space, 3 snake), best quality. Budget 16.7 ms.
//   BM_RoomAction     the same frame with a care action on (5 none, 0 feeding with full plates,
//                     1 the shower with the water running, 3 asleep with the light off, 4 the
//                     touch action), best quality; also the heap allocations per frame and the
//                     share of frames that allocate at all (a new bubble, note or fish does).
//   BM_RoomColdStart  from an empty process state (world, services, offscreen GL context) through
//                     the loading scene to the first finished frame of the room. Budget 300 ms
//                     (from exec it is this plus the process start; see bench/README.md).
// Both report the resident memory (VmRSS) once the room runs, in MiB; budget 120 MiB.
// Each figure is printed beside its budget (counters named budget_*).
//
// PK_BENCH_ROOM_SHOT=/tmp/room.png writes one frame of the room as a PNG.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench/alloc_counter.h"
#include <memory>
#include <string>

#include "bench/alloc_counter.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/gl.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/ui_service.h"
#include "game/care/action_shower.h"
#include "game/care/action_sleep.h"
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
  for (int i = 0; i < 30 || (i < 3000 && !pk::Texture::BackgroundPaintingIdle()); ++i) game->Frame();  // warm-up: shaders, glyphs, uploads, pictures painted after the start
  if (const char* shot = std::getenv("PK_BENCH_ROOM_SHOT"); shot && state.range(0) == 1)
    game->platform->SaveScreenshot(game->world, shot);
  std::vector<double> frameMs;
  frameMs.reserve(1 << 16);
  long allocations = bench::Allocations();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    game->Frame();
    if (frameMs.size() < frameMs.capacity())
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  allocations = bench::Allocations() - allocations;
  std::sort(frameMs.begin(), frameMs.end());
  auto at = [&](double q) {
    return frameMs.empty() ? 0.0 : frameMs[std::min(frameMs.size() - 1, static_cast<size_t>(q * frameMs.size()))];
  };
  auto* renderer = game->world.GetService<pk::Renderer>();
  state.counters["median_ms"] = at(0.5);
  state.counters["budget_median_ms"] = 8;
  state.counters["p99_ms"] = at(0.99);
  state.counters["budget_p99_ms"] = 10;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / std::max<int64_t>(1, state.iterations());
  state.counters["budget_allocs"] = 0;
  state.counters["budget_rss_MiB"] = 120;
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
  for (int i = 0; i < 60 || (i < 3000 && !pk::Texture::BackgroundPaintingIdle()); ++i) game->Frame();  // warm-up, and the game under way
  for (auto _ : state) game->Frame();
  auto* renderer = game->world.GetService<pk::Renderer>();
  state.counters["budget_ms"] = 16.7;
  state.counters["draw_calls"] = renderer->stats().drawCalls;
  state.counters["rss_MiB"] = ResidentMiB();
}
BENCHMARK(BM_GamePageFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoomAction(benchmark::State& state) {
  auto game = std::make_unique<Game>();
  if (!game->Start()) {
    state.SkipWithError("no GL context");
    return;
  }
  game->RunToRoom();
  pufkin::MainController* room = pufkin::MainController::Instance.Get();
  if (!room) {
    state.SkipWithError("the room did not load");
    return;
  }
  const auto action = static_cast<pufkin::ActionType>(state.range(0));
  if (action == pufkin::ActionType::Food)
    for (const char* food : {"Конфета", "Яблоко", "Банан"}) pufkin::SaveManager::AddFoodItem(food, 5);
  room->SetActiveAction(action, false);
  if (action == pufkin::ActionType::Shower)
    if (auto* tap = game->world.FindObjectOfType<pufkin::ShowerSwitcher>()) tap->Toggle();
  if (action == pufkin::ActionType::Sleep)
    if (auto* sleep = game->world.FindObjectOfType<pufkin::ActionSleep>()) sleep->_Turn_();
  for (int i = 0; i < 60 || (i < 3000 && !pk::Texture::BackgroundPaintingIdle()); ++i) game->Frame();  // warm-up: shaders, glyphs, uploads, the action's pictures
  long allocations = 0, frames = 0, allocatingFrames = 0;
  for (auto _ : state) {
    const long before = bench::Allocations();
    game->Frame();
    const long made = bench::Allocations() - before;
    allocations += made;
    allocatingFrames += made > 0 ? 1 : 0;
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["allocating_frames_pct"] = 100.0 * static_cast<double>(allocatingFrames) / static_cast<double>(frames);
  state.counters["draw_calls"] = game->world.GetService<pk::Renderer>()->stats().drawCalls;
}
BENCHMARK(BM_RoomAction)->Arg(5)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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
  state.counters["budget_rss_MiB"] = 120;
  state.counters["budget_ms"] = 300;
}
BENCHMARK(BM_RoomColdStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
