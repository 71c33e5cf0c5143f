/*
 * Maps Key values to printable names and back through one table indexed by the enum's numeric
 * value, so the names must keep the order of Key.
 */
#include "engine/core/input.h"

#include <cctype>

namespace pk {

namespace {
const char* const kKeyNames[] = {"Unknown", "A",     "R",   "Space", "Escape", "Enter",  "Backspace", "Left",
                                 "Right",   "Up",    "Down", "Tab",  "Delete", "Home",   "End"};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == static_cast<size_t>(Key::Count));
}  // namespace

const char* KeyName(Key key) {
  auto i = static_cast<size_t>(key);
  return i < static_cast<size_t>(Key::Count) ? kKeyNames[i] : "Unknown";
}

Key KeyFromName(const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string n = lower(name);
  if (n == "return") n = "enter";
  if (n == "esc") n = "escape";
  // Starts at 1, so "unknown" and unmatched text both fall through to Key::Unknown. "ESC" is
  // lowered, aliased to "escape", then matches "Escape".
  for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i)
    if (lower(kKeyNames[i]) == n) return static_cast<Key>(i);
  return Key::Unknown;
}

}  // namespace pk
