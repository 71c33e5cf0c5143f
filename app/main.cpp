// pufkin: the game. See --help and docs/automation.md.
#include <SDL_main.h>  // on Android, SDL's activity calls main under the name SDL_main

#include <csignal>
#include <cstdio>

#include "app/bootstrap.h"
#include "app/options.h"

namespace {

// Ctrl+C or a kill ends the run like closing the window: the frame finishes and the game quits
// properly, so nothing saved is lost.
extern "C" void OnStopSignal(int) { pufkin::Game::stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
  pufkin::AppOptions options;
  if (std::string error = pufkin::ParseCommandLine(argc, argv, options); !error.empty()) {
    std::fprintf(stderr, "pufkin: %s\nRun 'pufkin --help' to see the options.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(pufkin::HelpText(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("pufkin %s\n", PUFKIN_VERSION);
    return 0;
  }
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  pufkin::Game game(std::move(options));
  return game.Run();
}
