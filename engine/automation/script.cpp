/*
 * Turns the text of an automation script into a list of commands and a list of errors with their
 * line numbers. ParseScript cuts the text into lines and hands each to ParseLine, which splits it
 * into words, looks up the first word in a table and checks the arguments that command takes.
 * Nothing is run here, and whether a named object exists is not checked. A bad line does not end
 * the parse, so one pass reports the first problem of each faulty line.
 */
#include "engine/automation/script.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstring>

namespace pk::automation {
namespace {

struct Token {
  std::string text;
  bool quoted = false;
  size_t begin = 0;  // byte offsets in the line, quotes included
  size_t end = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Splits a line into words. A word in double quotes is a JSON string (escapes allowed) and may
// hold spaces and `#`; outside quotes, a `#` that begins a word starts the comment. `codeEnd` is
// where the command part of the line ends.
bool Tokenize(std::string_view line, std::vector<Token>& out, size_t& codeEnd, std::string& error) {
  size_t i = 0;
  codeEnd = line.size();
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size()) break;
    if (line[i] == '#') {
      codeEnd = i;
      break;
    }
    Token t;
    t.begin = i;
    if (line[i] == '"') {
      size_t j = i + 1;
      bool closed = false;
      while (j < line.size()) {
        if (line[j] == '\\') {
          // Skips the escaped character too, so \" does not close the text. After a backslash at
          // the very end j passes the line's length, the loop ends and the text counts as
          // unterminated.
          j += 2;
          continue;
        }
        if (line[j] == '"') {
          closed = true;
          break;
        }
        ++j;
      }
      if (!closed) {
        error = "unterminated quoted text";
        return false;
      }
      std::string_view quoted = line.substr(i, j + 1 - i);
      // With exceptions off, a failed parse gives a discarded value, which is not a string and so
      // lands in the error below.
      auto parsed = nlohmann::json::parse(quoted, nullptr, /*allow_exceptions=*/false);
      if (!parsed.is_string()) {
        error = "bad escape in quoted text " + std::string(quoted);
        return false;
      }
      t.text = parsed.get<std::string>();
      t.quoted = true;
      i = j + 1;
      if (i < line.size() && !IsSpace(line[i])) {
        error = "quoted text must be followed by a space";
        return false;
      }
    } else {
      // Only a blank ends an unquoted word, so a#b is one word and its # starts no comment.
      size_t j = i;
      while (j < line.size() && !IsSpace(line[j])) ++j;
      t.text = std::string(line.substr(i, j - i));
      i = j;
    }
    t.end = i;
    out.push_back(std::move(t));
  }
  // Trailing blanks before a comment are not part of the command.
  while (codeEnd > 0 && IsSpace(line[codeEnd - 1])) --codeEnd;
  return true;
}

// from_chars takes a minus sign but no plus, so a leading plus is removed first. The whole word
// must be used up, which refuses 1.5s, and the finite check refuses inf and nan, which from_chars
// accepts.
bool ParseNumber(std::string_view s, double& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Like ParseNumber but for integers: 3.5 fails because .5 is left over, and a value too large for
// int64_t fails through ec.
bool ParseWhole(std::string_view s, int64_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// The longest waits and clock jumps a script may ask for; far beyond any real use, and small
// enough that frame counts and microseconds cannot overflow.
constexpr double kMaxWaitSeconds = 1e7;
// In microseconds this is 1e16, against an int64_t limit of about 9.2e18. The longest wait, 1e7 s,
// is 6e8 frames at 60 a second.
constexpr double kMaxClockJumpSeconds = 1e10;

struct CommandSpec {
  const char* name;
  CommandType type;
};
// Read in both directions: ParseLine goes from name to type, CommandName from type to name. A new
// command needs an entry here and a case in ParseLine's switch.
constexpr CommandSpec kCommands[] = {
    {"frames", CommandType::Frames}, {"wait", CommandType::Wait},
    {"tap", CommandType::Tap},       {"press", CommandType::Press},
    {"release", CommandType::Release}, {"drag", CommandType::Drag},
    {"type", CommandType::Type},     {"key", CommandType::Key},
    {"clock", CommandType::Clock},   {"dump", CommandType::Dump},
    {"screenshot", CommandType::Screenshot}, {"quit", CommandType::Quit},
    {"log", CommandType::Log},       {"load", CommandType::Load},
    {"pause", CommandType::Pause},   {"expect", CommandType::Expect},
    {"call", CommandType::Call},
};

// Refuses paths that would contain an empty name: Room/Door passes, while /Room, Room/ and
// Room//Door do not.
bool ValidPath(std::string_view p, std::string& error) {
  if (p.empty()) {
    error = "empty object path";
    return false;
  }
  if (p.front() == '/' || p.back() == '/' || p.find("//") != std::string_view::npos) {
    error = "bad object path '" + std::string(p) + "' (names are joined by single '/')";
    return false;
  }
  return true;
}

}  // namespace

const char* CommandName(CommandType type) {
  for (const auto& c : kCommands)
    if (c.type == type) return c.name;
  return "?";
}

// Gives a point in the same @X,Y form that ParseTarget reads, such as @0.5,0.25. %g keeps six
// significant digits, so a finer fraction comes out rounded.
std::string Target::ToString() const {
  if (kind == Kind::Path) return path;
  char buf[64];
  std::snprintf(buf, sizeof buf, "@%g,%g", fraction.x, fraction.y);
  return buf;
}

bool Script::NeedsRendering() const {
  for (const auto& c : commands)
    if (c.type == CommandType::Screenshot) return true;
  return false;
}

int64_t FramesForSeconds(double seconds) {
  // Written as a negated test so that NaN also gives 0 frames.
  if (!(seconds > 0)) return 0;
  // The small tolerance keeps 0.5 s at exactly 30 frames despite binary fractions.
  return static_cast<int64_t>(std::ceil(seconds * kFramesPerSecond - 1e-6));
}

// A word that starts with @ is a screen point, anything else an object path. out is written only
// on success; on failure error says why.
bool ParseTarget(std::string_view token, Target& out, std::string& error) {
  if (token.empty() || token.front() != '@') {
    if (!ValidPath(token, error)) return false;
    out = Target::AtPath(std::string(token));
    return true;
  }
  std::string_view rest = token.substr(1);
  size_t comma = rest.find(',');
  double x = 0, y = 0;
  // Only the first comma splits the point, so in @0.1,0.2,0.3 the second part is 0.2,0.3 and fails
  // as a number.
  if (comma == std::string_view::npos || !ParseNumber(rest.substr(0, comma), x) ||
      !ParseNumber(rest.substr(comma + 1), y)) {
    error = "bad screen point '" + std::string(token) + "' (want @X,Y with fractions from the top left)";
    return false;
  }
  if (x < 0 || x > 1 || y < 0 || y > 1) {
    error = "screen point '" + std::string(token) + "' is off the screen (fractions go from 0 to 1)";
    return false;
  }
  out = Target::AtPoint(static_cast<float>(x), static_cast<float>(y));
  return true;
}

// An empty result has two meanings, told apart by error: still empty for a blank or comment line,
// filled for a faulty one. ParseScript relies on this, so each new failure path must set error.
std::optional<Command> ParseLine(std::string_view line, int lineNumber, std::string& error) {
  error.clear();
  std::vector<Token> tokens;
  size_t codeEnd = 0;
  if (!Tokenize(line, tokens, codeEnd, error)) return std::nullopt;
  if (tokens.empty()) return std::nullopt;

  const Token& head = tokens.front();
  Command cmd;
  cmd.line = lineNumber;
  bool known = false;
  // A quoted first word is never a command, even if its contents match a name.
  if (!head.quoted) {
    for (const auto& c : kCommands)
      if (head.text == c.name) {
        cmd.type = c.type;
        known = true;
      }
  }
  if (!known) {
    error = "unknown command '" + head.text + "'";
    return std::nullopt;
  }
  const std::string name = head.text;
  const size_t argc = tokens.size() - 1;
  // Checks the exact argument count. The cases below call it first and rely on || stopping there,
  // since reading tokens[1] on a line without arguments would run past the vector.
  auto want = [&](size_t n, const char* usage) {
    if (argc == n) return true;
    error = name + ": expected '" + usage + "'";
    return false;
  };
  // The raw text after the command word (for type and log): a single quoted word gives its
  // exact contents, anything else is taken as written.
  auto restText = [&](std::string& out) {
    if (argc == 0) {
      error = name + ": expected text after the command";
      return false;
    }
    if (tokens[1].quoted) {
      if (argc != 1) {
        error = name + ": quoted text must be the whole argument";
        return false;
      }
      out = tokens[1].text;
      return true;
    }
    // Cut from the line itself, not joined from words, so inner spacing and later quotes survive:
    // log a  "b" # c gives a  "b" with both spaces.
    out = std::string(line.substr(tokens[1].begin, codeEnd - tokens[1].begin));
    return true;
  };
  // Quoting forces a path, which is how an object whose name begins with @ can be reached.
  auto target = [&](const Token& t, Target& out) {
    if (t.quoted) {
      if (!ValidPath(t.text, error)) return false;
      out = Target::AtPath(t.text);
      return true;
    }
    return ParseTarget(t.text, out, error);
  };
  // The limit applies to the size of the number, so a negative value, where allowed, is bounded as
  // well.
  auto seconds = [&](const Token& t, double& out, double max, bool allowNegative) {
    if (t.quoted || !ParseNumber(t.text, out)) {
      error = name + ": '" + t.text + "' is not a number of seconds";
      return false;
    }
    if (!allowNegative && out < 0) {
      error = name + ": seconds cannot be negative";
      return false;
    }
    if (std::fabs(out) > max) {
      error = name + ": " + t.text + " seconds is too long";
      return false;
    }
    return true;
  };

  switch (cmd.type) {
    case CommandType::Frames:
      if (!want(1, "frames N")) return std::nullopt;
      // The cap is the frame count of the longest wait, so frames and wait share one limit.
      if (tokens[1].quoted || !ParseWhole(tokens[1].text, cmd.frames) || cmd.frames < 0 ||
          cmd.frames > FramesForSeconds(kMaxWaitSeconds)) {
        error = "frames: '" + tokens[1].text + "' is not a whole number of frames";
        return std::nullopt;
      }
      break;
    case CommandType::Wait:
      if (!want(1, "wait SECONDS") || !seconds(tokens[1], cmd.seconds, kMaxWaitSeconds, false)) return std::nullopt;
      break;
    case CommandType::Tap:
    case CommandType::Press:
      // A single target goes into from; only drag fills to as well.
      if (!want(1, cmd.type == CommandType::Tap ? "tap TARGET" : "press TARGET") || !target(tokens[1], cmd.from))
        return std::nullopt;
      break;
    case CommandType::Release:
    case CommandType::Quit:
      if (!want(0, name.c_str())) return std::nullopt;
      break;
    case CommandType::Drag:
      if (!want(3, "drag TARGET TARGET SECONDS") || !target(tokens[1], cmd.from) || !target(tokens[2], cmd.to) ||
          !seconds(tokens[3], cmd.seconds, kMaxWaitSeconds, false))
        return std::nullopt;
      break;
    case CommandType::Type:
    case CommandType::Log:
      if (!restText(cmd.text)) return std::nullopt;
      break;
    case CommandType::Key: {
      if (!want(2, "key NAME down|up")) return std::nullopt;
      cmd.key = KeyFromName(tokens[1].text);
      if (cmd.key == Key::Unknown) {
        error = "key: unknown key '" + tokens[1].text + "'";
        return std::nullopt;
      }
      if (tokens[2].text == "down") cmd.down = true;
      else if (tokens[2].text == "up") cmd.down = false;
      else {
        error = "key: expected 'down' or 'up', got '" + tokens[2].text + "'";
        return std::nullopt;
      }
      break;
    }
    case CommandType::Clock:
      // The one command that accepts negative seconds.
      if (!want(1, "clock +SECONDS") || !seconds(tokens[1], cmd.seconds, kMaxClockJumpSeconds, true))
        return std::nullopt;
      break;
    case CommandType::Dump:
    case CommandType::Screenshot:
      if (!want(1, cmd.type == CommandType::Dump ? "dump FILE" : "screenshot FILE")) return std::nullopt;
      cmd.text = tokens[1].text;
      if (cmd.text.empty()) {
        error = name + ": empty file name";
        return std::nullopt;
      }
      break;
    case CommandType::Load:
      if (!want(1, "load SCENE")) return std::nullopt;
      cmd.text = tokens[1].text;
      break;
    case CommandType::Pause:
      if (!want(1, "pause on|off")) return std::nullopt;
      // Pause shares the down field with key: on is stored as true, off as false.
      if (tokens[1].text == "on") cmd.down = true;
      else if (tokens[1].text == "off") cmd.down = false;
      else {
        error = "pause: expected 'on' or 'off', got '" + tokens[1].text + "'";
        return std::nullopt;
      }
      break;
    case CommandType::Expect: {
      if (argc < 1 || argc > 2) {
        error = "expect: expected 'expect PATH [active|inactive|exists|missing]'";
        return std::nullopt;
      }
      // Checked as a path, not as a target, so a leading @ has no special meaning here.
      if (!ValidPath(tokens[1].text, error)) return std::nullopt;
      cmd.text = tokens[1].text;
      // Without a state word, expectation keeps the default it has in Command.
      if (argc == 2) {
        const std::string& w = tokens[2].text;
        if (w == "exists") cmd.expectation = Expectation::Exists;
        else if (w == "missing") cmd.expectation = Expectation::Missing;
        else if (w == "active") cmd.expectation = Expectation::Active;
        else if (w == "inactive") cmd.expectation = Expectation::Inactive;
        else {
          error = "expect: unknown state '" + w + "' (active, inactive, exists or missing)";
          return std::nullopt;
        }
      }
      break;
    }
    case CommandType::Call:
      // The name is looked up when the command runs: the game registers its hooks at start.
      if (argc < 1 || tokens[1].text.empty()) {
        error = "call: expected 'call NAME [ARGS...]'";
        return std::nullopt;
      }
      cmd.text = tokens[1].text;
      // Arguments are passed on as plain text; whether one was quoted is not kept.
      for (size_t i = 2; i < tokens.size(); ++i) cmd.args.push_back(tokens[i].text);
      break;
  }
  return cmd;
}

// Line numbers start at 1 and count blank and comment lines too, so they match what an editor
// shows.
Script ParseScript(std::string_view text) {
  Script script;
  int lineNumber = 0;
  size_t pos = 0;
  // A UTF-8 byte order mark from a Windows editor is not a command.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  // The test is <= so that text ending in a newline gives one last empty line, which ParseLine
  // skips without an error. Carriage returns from Windows line ends count as blanks in Tokenize.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++lineNumber;
    std::string error;
    if (auto cmd = ParseLine(line, lineNumber, error)) script.commands.push_back(std::move(*cmd));
    else if (!error.empty()) script.errors.push_back({lineNumber, error});
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return script;
}

}  // namespace pk::automation
