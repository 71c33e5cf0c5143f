/*
 * Turns the argument list into an AppOptions and holds the usage text. ParseCommandLine walks the
 * arguments once, left to right, and hands each number to ParseUnsigned before checking its range.
 * The first problem ends the walk and comes back as a message; an empty string means success.
 * Nothing is printed and no file is opened here, so the caller decides what to show and how to
 * exit.
 */
#include "app/options.h"

#include <charconv>
#include <string_view>

namespace pufkin {
namespace {

// from_chars takes no leading space or plus sign, no minus for an unsigned type, and reports
// overflow through ec. The pointer check refuses leftovers: "12x" stops at the x and fails, though
// out already holds 12, so use out only after true.
bool ParseUnsigned(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

// The text ends with its own newline because main prints it with fputs, which adds none.
const char* HelpText() {
  return R"(Usage: pufkin [options]

Пуфкинленд, the virtual pet. Without options it opens the game window.

Options:
  --help                 show this text and quit
  --version              print the game's version and quit
  --headless             run the real game loop with no window and no sound device, at 60 frames
                         per second of game time, as fast as the computer allows; the wall clock
                         starts at the real time and moves with game time
  --script FILE          play an automation script (see docs/automation.md); "-" reads it from
                         standard input; the run ends when the script does
  --frames N             run N frames, then quit
  --data-dir DIR         where the saved game, the log and the user settings live
                         (default: $XDG_DATA_HOME/pufkin, or ~/.local/share/pufkin)
  --settings FILE        user settings file (default: <data dir>/settings.json)
  --content DIR          the game's content folder (default: share/pufkin/content beside an
                         installed game, else the checkout's content/)
  --set KEY=VALUE        override one setting, e.g. --set server.gameUrl=http://127.0.0.1:8080/game/
                         (VALUE is read as JSON when it parses, else as text); may be repeated
  --screenshot FILE      save the last frame as a PNG when the run ends
  --seed N               seed the random numbers (headless runs use 1 unless told otherwise)
  --clock UNIX_SECONDS   start the wall clock of a headless or scripted run at this time instead
                         of now, so two runs repeat each other to the last field of a dump
  --show-settings        print the settings in effect (secrets masked) as JSON and quit

Settings are read from the content folder's settings.json, then the user file, then the
environment (PUFKIN_ADMIN_TOKEN: the chat administrator's token), then --set.

Exit codes: 0 success, 1 the run failed (a script command failed, a file could not be written),
2 bad command line or script.
)";
}

std::string ParseCommandLine(int argc, const char* const* argv, AppOptions& out) {
  out = AppOptions{};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    if (arg.starts_with("--")) {
      // Only the first '=' splits, so "--set=a=b" gives the name "--set" and the value "a=b".
      if (auto eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inlineValue = std::string(arg.substr(eq + 1));
      }
    }
    // Taking the following argument moves i on, so the loop does not read it again as an option.
    // Its first character is not examined, which lets "--script -" through.
    auto value = [&](std::string& into) -> std::string {
      if (inlineValue) {
        into = *inlineValue;
      } else if (i + 1 < argc) {
        into = argv[++i];
      } else {
        return std::string(name) + " needs a value";
      }
      // An empty value is refused because an empty string in AppOptions means the option was not
      // given.
      if (into.empty()) return std::string(name) + " needs a value";
      return {};
    };
    auto flag = [&]() -> std::string {
      return inlineValue ? std::string(name) + " takes no value" : std::string();
    };
    std::string v, err;
    if (name == "--help" || name == "-h") {
      err = flag();
      out.help = true;
    } else if (name == "--version") {
      err = flag();
      out.version = true;
    } else if (name == "--headless") {
      err = flag();
      out.headless = true;
    } else if (name == "--show-settings") {
      err = flag();
      out.showSettings = true;
    } else if (name == "--script") {
      err = value(out.scriptPath);
    } else if (name == "--frames") {
      err = value(v);
      uint64_t n = 0;
      // Zero is accepted, while a negative count cannot get in, so -1 keeps its meaning of no
      // limit.
      if (err.empty() && (!ParseUnsigned(v, n) || n > (1ull << 40)))
        err = "--frames needs a whole number of frames, got '" + v + "'";
      out.frames = static_cast<int64_t>(n);
    } else if (name == "--data-dir") {
      err = value(out.dataDir);
    } else if (name == "--settings") {
      err = value(out.settingsFile);
    } else if (name == "--content") {
      err = value(out.contentDir);
    } else if (name == "--screenshot") {
      err = value(out.screenshot);
    } else if (name == "--set") {
      err = value(v);
      if (err.empty()) {
        auto eq = v.find('=');
        // "=x" has no key and fails; "a=" passes with an empty value.
        if (eq == std::string::npos || eq == 0) err = "--set needs KEY=VALUE, got '" + v + "'";
        else out.overrides.push_back(v);
      }
    } else if (name == "--seed") {
      err = value(v);
      uint64_t n = 0;
      if (err.empty() && !ParseUnsigned(v, n)) err = "--seed needs a whole number, got '" + v + "'";
      // Being optional, a seed of 0 stays distinct from no seed at all.
      out.seed = n;
    } else if (name == "--clock") {
      err = value(v);
      uint64_t n = 0;
      // Up to the end of the year 9999.
      if (err.empty() && (!ParseUnsigned(v, n) || n > 253402300799ull))
        err = "--clock needs Unix seconds (a whole number), got '" + v + "'";
      out.clockStart = static_cast<int64_t>(n);
    } else if (arg.starts_with("-")) {
      // For "--foo=bar" the message names only "--foo", not the value.
      err = "unknown option '" + std::string(name) + "'";
    } else {
      err = "unexpected argument '" + std::string(arg) + "'";
    }
    // Options read before the error stay in out, so check the message before using them.
    if (!err.empty()) return err;
  }
  return {};
}

}  // namespace pufkin
