// The game as the player sees it, on whatever GL the machine has (Mesa llvmpipe in CI, through
// SDL's offscreen driver), every scene held to one budget: single frames timed on their own,
// median 8 ms and p99 10 ms, no heap allocation in a steady frame, 120 MiB resident.
//   BM_RoomFrame      one whole frame of the running room — Pufkin's animation, face and needs,
//                     physics, the HUD and the 3D room drawn, finished with glFinish — per the
//                     graphics quality (0 Быстро, 1 Красиво).
//   BM_RoomAction     the same frame with a care action on (5 none, 0 feeding with full plates,
//                     1 the shower with the water running, 2 the games box, 3 asleep with the
//                     light off, 4 the touch action), best quality; allocating_frames_pct is the
//                     share of frames that allocate at all (a new bubble, note or fish does).
//   BM_GamePageFrame  the room with an in-room game page shown and playing (0 apple aim, 1 catch
//                     Brumka, 2 space, 3 snake), best quality.
//   BM_DollFrame      the doll scene while the rag doll falls and settles (he is stood up and
//                     dropped again every two seconds).
//   BM_RunnerFrame    the runner with obstacles, coins and decorations flying and the background
//                     scrolling (the scene is reloaded, untimed, when a game ends). Both scenes
//                     turn the window to landscape, as in the game.
//   BM_RoomColdStart  from an empty process state (world, services, offscreen GL context) through
//                     the loading scene to the first finished frame of the room. Budget 300 ms
//                     (from exec it is this plus the process start; see bench/README.md).
//
// PK_BENCH_ROOM_SHOT=/tmp/room.png writes one frame of the room in each quality, as
// /tmp/room.png (Красиво) and /tmp/room.low.png (Быстро).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/game_harness.h"
#include "game/care/action_shower.h"
#include "game/care/action_sleep.h"
#include "game/character/doll_scene_controller.h"
#include "game/minigames/game_page.h"
#include "game/minigames/runner_game.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace {

using bench::FrameTimes;
using bench::Game;

void BM_RoomFrame(benchmark::State& state) {
  auto game = bench::StartInRoom(state);
  if (!game) return;
  if (state.range(0) == 0) pufkin::MainController::Instance.Get()->_ChangeGraphics_();
  game->WarmUp(60);  // past the quality switch: its parts are still again, their picture drawn
  if (const char* shot = std::getenv("PK_BENCH_ROOM_SHOT")) {
    std::string path = shot;
    if (state.range(0) == 0) {
      const size_t dot = path.rfind('.');
      path.insert(dot == std::string::npos ? path.size() : dot, ".low");
    }
    game->platform->SaveScreenshot(game->world, path);
  }
  FrameTimes times;
  for (auto _ : state) times.Time([&] { game->Frame(); });
  times.Report(state, *game);
}
BENCHMARK(BM_RoomFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoomAction(benchmark::State& state) {
  auto game = bench::StartInRoom(state);
  if (!game) return;
  pufkin::MainController* room = pufkin::MainController::Instance.Get();
  const auto action = static_cast<pufkin::ActionType>(state.range(0));
  if (action == pufkin::ActionType::Food)
    for (const char* food : {"Конфета", "Яблоко", "Банан"}) pufkin::SaveManager::AddFoodItem(food, 5);
  room->SetActiveAction(action, false);
  if (action == pufkin::ActionType::Shower)
    if (auto* tap = game->world.FindObjectOfType<pufkin::ShowerSwitcher>()) tap->Toggle();
  if (action == pufkin::ActionType::Sleep)
    if (auto* sleep = game->world.FindObjectOfType<pufkin::ActionSleep>()) sleep->_Turn_();
  game->WarmUp(60);  // and the action's pictures
  FrameTimes times;
  for (auto _ : state) times.Time([&] { game->Frame(); });
  times.Report(state, *game);
}
BENCHMARK(BM_RoomAction)->Arg(5)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GamePageFrame(benchmark::State& state) {
  auto game = bench::StartInRoom(state);
  if (!game) return;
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
  game->WarmUp(60);  // and the game under way
  FrameTimes times;
  for (auto _ : state) times.Time([&] { game->Frame(); });
  times.Report(state, *game);
}
BENCHMARK(BM_GamePageFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class T>
T* OpenScene(Game& game, int index) {
  pufkin::MainController::Instance.Get()->OpenGame(index);
  for (int i = 0; i < 600 && !T::Instance.Get(); ++i) game.Frame();
  game.WarmUp(30);  // and the turn
  return T::Instance.Get();
}

void BM_DollFrame(benchmark::State& state) {
  auto game = bench::StartInRoom(state);
  if (!game) return;
  auto* doll = OpenScene<pufkin::DollSceneController>(*game, 1);
  if (!doll) {
    state.SkipWithError("the doll scene did not load");
    return;
  }
  doll->_SetActiveAction_(0);
  int frames = 0;
  FrameTimes times;
  for (auto _ : state) {
    if (++frames % 120 == 0) {  // stand him up and drop him again
      doll->_SetActiveAction_(0);
      doll->_SetActiveAction_(0);
    }
    times.Time([&] { game->Frame(); });
  }
  times.Report(state, *game);
}
BENCHMARK(BM_DollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunnerFrame(benchmark::State& state) {
  auto game = bench::StartInRoom(state);
  if (!game) return;
  if (!OpenScene<pufkin::Game2Controller>(*game, 2)) {
    state.SkipWithError("the runner did not load");
    return;
  }
  FrameTimes times;
  for (auto _ : state) {
    pufkin::Game2Controller* g = pufkin::Game2Controller::Instance.Get();
    if (!g || g->isGameOver()) {
      state.PauseTiming();
      game->world.LoadScene(2);
      game->WarmUp(30);
      state.ResumeTiming();
    }
    times.Time([&] { game->Frame(); });
  }
  times.Report(state, *game);
}
BENCHMARK(BM_RunnerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoomColdStart(benchmark::State& state) {
  double rss = 0;
  for (auto _ : state) {
    auto game = std::make_unique<Game>();
    if (!game->Start()) {
      state.SkipWithError("no GL context");
      return;
    }
    game->RunToRoom();
    rss = bench::ResidentMiB();
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["rss_MiB"] = rss;
  state.counters["budget_rss_MiB"] = bench::kBudgetRssMiB;
  state.counters["budget_ms"] = bench::kBudgetColdStartMs;
}
BENCHMARK(BM_RoomColdStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
