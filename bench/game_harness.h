#pragma once
// The whole game in one process for the frame benchmarks: the services the app makes, an
// offscreen GL window (Mesa llvmpipe here) at the game's size, and helpers that time single
// frames and print each figure beside its budget (counters named budget_*).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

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
#include "game/ads/ads_manager.h"
#include "game/room/main_controller.h"
#include "game/scenes/scenes.h"
#include "game/state/save_manager.h"

namespace bench {

// The budgets every scene is held to (one smooth 60 Hz frame on a machine without a GPU).
constexpr double kBudgetMedianMs = 8;
constexpr double kBudgetP99Ms = 10;
constexpr double kBudgetRssMiB = 120;
constexpr double kBudgetColdStartMs = 300;

// CPU time of the whole process (the game and Mesa's rasteriser threads), in ms: the work a frame
// costs, which a busy machine disturbs far less than the wall-clock time.
inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// CPU time of the calling (main) thread, in ms: the serial part of a frame. The game's logic and
// llvmpipe's vertex work, set-up and binning run here; the rasteriser threads only shade.
inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

inline double ResidentMiB() {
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
    // PK_BENCH_KEEP_STILL=0: every part drawn every frame, for the same build with and without.
    if (const char* keep = std::getenv("PK_BENCH_KEEP_STILL"); keep && std::string(keep) == "0")
      world.settings().Set("render.keepStillParts", false);
    // PK_BENCH_KEEP_OVERLAY=0: every 2D shape drawn every frame (no kept picture of the HUD).
    if (const char* keep = std::getenv("PK_BENCH_KEEP_OVERLAY"); keep && std::string(keep) == "0")
      world.settings().Set("render.keepOverlay", false);
    pufkin::AddServices(world);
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
    // The advert banner comes a second or two in and lifts the room's picture once (the kept
    // picture of the still parts is drawn anew): part of the start, not of a steady frame.
    auto bannerDue = [] {
      const pufkin::AdsManager* ads = pufkin::AdsManager::Instance.Get();
      return ads && ads->adsOn && ads->BannerHeight() <= 0;
    };
    for (int i = 0; i < 600 && bannerDue(); ++i) Frame();
  }
  // At least `frames` frames (shaders, glyphs, uploads), and on until the pictures painted after
  // the start (shop, care, games) are done, so the painting worker's allocations and time do not
  // fall into the counted frames.
  void WarmUp(int frames) {
    for (int i = 0; i < frames || (i < 3000 && !pk::Texture::BackgroundPaintingIdle()); ++i) Frame();
  }
  // One frame as the player gets it: events (a landscape scene turns the window, as on a
  // desktop), logic, drawing, finished on the GPU, shown.
  void Frame() {
    platform->PumpEvents(world);
    world.Frame(16667);
    pk::gl::f.Finish();
    platform->Present(world);
  }
  ~Game() { pufkin::SaveManager::SetStore(nullptr); }
};

// A started game in the room, or null with the benchmark marked skipped.
inline std::unique_ptr<Game> StartInRoom(benchmark::State& state) {
  auto game = std::make_unique<Game>();
  if (!game->Start()) {
    state.SkipWithError("no GL context");
    return nullptr;
  }
  game->RunToRoom();
  if (!pufkin::MainController::Instance.Get()) {
    state.SkipWithError("the room did not load");
    return nullptr;
  }
  return game;
}

// Times each frame on its own and counts the heap allocations made inside them.
class FrameTimes {
 public:
  FrameTimes() {
    ms_.reserve(1 << 16);
    allocs_.reserve(1 << 16);
    cpuMs_.reserve(1 << 16);
    mainMs_.reserve(1 << 16);
  }
  template <class F>
  void Time(F&& frame) {
    const long before = Allocations();
    const double cpu0 = ProcessCpuMs();
    const double main0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuMs() - cpu0;
    const double mainCpu = ThreadCpuMs() - main0;
    const long made = Allocations() - before;
    allocations_ += made;
    allocatingFrames_ += made > 0 ? 1 : 0;
    if (ms_.size() < ms_.capacity()) {
      ms_.push_back(ms);
      cpuMs_.push_back(cpu);
      mainMs_.push_back(mainCpu);
      allocs_.push_back(made);
    }
  }
  // median_ms, p99_ms, cpu_ms, allocs_per_frame, allocating_frames_pct, draw_calls, rss_MiB and their budgets.
  void Report(benchmark::State& state, Game& game) {
    // PK_BENCH_FRAMES=FILE appends every timed frame of the run in order (frame, ms, process CPU
    // ms, main thread CPU ms, allocations) after a line "# run", for finding the slowest frames.
    if (const char* path = std::getenv("PK_BENCH_FRAMES")) {
      std::ofstream out(path, std::ios::app);
      out << "# run\n";
      for (size_t i = 0; i < ms_.size(); ++i)
        out << i << ' ' << ms_[i] << ' ' << cpuMs_[i] << ' ' << mainMs_[i] << ' ' << allocs_[i] << '\n';
    }
    std::sort(ms_.begin(), ms_.end());
    std::sort(cpuMs_.begin(), cpuMs_.end());
    std::sort(mainMs_.begin(), mainMs_.end());
    auto quantile = [](const std::vector<double>& v, double q) {
      return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
    };
    auto at = [&](double q) { return quantile(ms_, q); };
    const double frames = static_cast<double>(std::max<size_t>(1, ms_.size()));
    state.counters["median_ms"] = at(0.5);
    state.counters["budget_median_ms"] = kBudgetMedianMs;
    state.counters["p99_ms"] = at(0.99);
    state.counters["budget_p99_ms"] = kBudgetP99Ms;
    state.counters["cpu_ms"] = quantile(cpuMs_, 0.5);  // median; all threads, no budget of its own
    state.counters["main_ms"] = quantile(mainMs_, 0.5);  // median; the main thread alone
    state.counters["allocs_per_frame"] = static_cast<double>(allocations_) / frames;
    state.counters["allocating_frames_pct"] = 100.0 * static_cast<double>(allocatingFrames_) / frames;
    state.counters["budget_allocs"] = 0;
    state.counters["rss_MiB"] = ResidentMiB();
    state.counters["budget_rss_MiB"] = kBudgetRssMiB;
    const pk::RenderStats& stats = game.world.GetService<pk::Renderer>()->stats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["meshes"] = stats.meshes;
    state.counters["triangles"] = stats.triangles;
    state.counters["still_parts"] = stats.stillParts;  // drawn from the kept picture in the last frame
    state.counters["still_pictures"] =
        static_cast<double>(game.world.GetService<pk::Renderer>()->stillPicturesDrawn());  // over the run
  }

 private:
  std::vector<double> ms_, cpuMs_, mainMs_;
  std::vector<long> allocs_;
  long allocations_ = 0, allocatingFrames_ = 0;
};

}  // namespace bench
