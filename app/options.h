#pragma once
// The command line of `pufkin`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pufkin {

struct AppOptions {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool showSettings = false;            // print the settings in effect and quit
  std::string scriptPath;               // "-" reads the script from standard input
  int64_t frames = -1;                  // -1: no limit
  std::string dataDir;                  // "" = $XDG_DATA_HOME/pufkin or ~/.local/share/pufkin
  std::string contentDir;               // "" = the checkout's content/ folder
  std::string settingsFile;             // "" = <data dir>/settings.json
  std::string screenshot;               // PNG written at the end of the run
  std::vector<std::string> overrides;   // --set key=value, in order
  std::optional<uint64_t> seed;
  std::optional<int64_t> clockStart;    // --clock: Unix seconds a headless run's wall clock starts at
};

// Fills `out` from the arguments. Returns a message for the player when they are wrong.
std::string ParseCommandLine(int argc, const char* const* argv, AppOptions& out);
const char* HelpText();

}  // namespace pufkin
