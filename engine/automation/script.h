#pragma once
// Automation scripts: one command a line, `#` starts a comment. CI and QA drive the game end to
// end with them (docs/automation.md has the format). Parsing is separate from running so that a
// script with a typo fails before the game has started, with every bad line named.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/math.h"

namespace pk::automation {

// Where a pointer command goes: an object by its path from its scene root, or a screen point in
// fractions of the screen from the top left (`@0.5,0.9`).
struct Target {
  enum class Kind : uint8_t { Path, Point };
  Kind kind = Kind::Point;
  std::string path;
  Vec2 fraction;

  static Target AtPath(std::string p) { return {Kind::Path, std::move(p), {}}; }
  static Target AtPoint(float x, float y) { return {Kind::Point, {}, {x, y}}; }
  std::string ToString() const;  // as it would be written in a script
  bool operator==(const Target&) const = default;
};

enum class CommandType : uint8_t {
  Frames,      // frames N
  Wait,        // wait SECONDS            (frames of 1/60 s of game time)
  Tap,         // tap TARGET              (press, one frame, release, one frame)
  Press,       // press TARGET
  Release,     // release
  Drag,        // drag TARGET TARGET SECONDS
  Type,        // type TEXT
  Key,         // key NAME down|up
  Clock,       // clock +SECONDS          (jumps the wall clock; may be negative)
  Dump,        // dump FILE
  Screenshot,  // screenshot FILE
  Quit,        // quit
  Log,         // log TEXT                (an info line in the game's log, to mark places)
  Load,        // load SCENE              (scene name or build index)
  Pause,       // pause on|off            (the app goes to the background and back)
  Expect,      // expect PATH [active|inactive|exists|missing]
  Call,        // call NAME [ARGS...]     (a hook the game registered: script_calls.h)
};
const char* CommandName(CommandType type);

enum class Expectation : uint8_t { Exists, Missing, Active, Inactive };

struct Command {
  CommandType type = CommandType::Quit;
  int line = 0;            // 1-based line in the script
  int64_t frames = 0;      // Frames
  double seconds = 0;      // Wait, Drag, Clock
  Target from;             // Tap, Press, Drag (start)
  Target to;               // Drag (end)
  std::string text;        // Type, Log, Dump/Screenshot file, Load scene, Expect path
  Key key = Key::Unknown;  // Key
  bool down = false;       // Key (down/up), Pause (on/off)
  Expectation expectation = Expectation::Exists;
  std::vector<std::string> args;  // Call: the words after the name
};

struct ParseError {
  int line = 0;
  std::string message;
};

struct Script {
  std::vector<Command> commands;
  std::vector<ParseError> errors;
  bool ok() const { return errors.empty(); }
  // True when a command needs rendered frames (a screenshot), so the app can choose a backend
  // that renders even in a headless run.
  bool NeedsRendering() const;
};

// Parses a whole script. Blank lines and comments are skipped; each bad line adds an error and
// the rest is still parsed, so one run reports every mistake.
Script ParseScript(std::string_view text);

// One line. Returns nothing for blank and comment lines, and for bad lines (then `error` is set).
std::optional<Command> ParseLine(std::string_view line, int lineNumber, std::string& error);

// `@X,Y` or a path; quoted paths keep their spaces. False with a message when it is neither.
bool ParseTarget(std::string_view token, Target& out, std::string& error);

// Frames that `seconds` of game time take at 60 frames per second: a partial frame counts as a
// whole one, so `wait 0.01` still lets one frame pass.
int64_t FramesForSeconds(double seconds);

constexpr int kFramesPerSecond = 60;

}  // namespace pk::automation
