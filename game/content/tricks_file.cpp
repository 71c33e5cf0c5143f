/*
 * Reads the tricks in file order and keeps those that pass every check. The callback returns at
 * the first failed check after the required fields, so the order of the checks decides which
 * message a bad entry gets.
 */
#include "game/content/tricks_file.h"

namespace pufkin::content {

Result<std::vector<TrickDef>> ReadTricks(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  Result<std::vector<TrickDef>> r;
  if (auto doc = ReadJsonFile(path, errors)) {
    ContentReader root(*doc, errors);
    IdSet names;
    root.Each(
        "tricks",
        [&](ContentReader& e, size_t) {
          TrickDef t;
          // With & both required fields are tried even if the name fails.
          if (!(e.Require("trickName", t.trickName) & e.Require("price", t.price))) return;
          t.animName = e.Optional<std::string>("animName", "");
          t.music = e.Optional<std::string>("music", "");
          if (t.trickName.empty()) return e.Error("trickName", "empty");
          if (t.price < 0) return e.Error("price", "expected a price of 0 or more, not " + std::to_string(t.price));
          if (!t.music.empty() && !IsFileId(t.music)) return e.Error("music", "not a song id: " + t.music);
          if (t.animName.empty() && t.music.empty()) return e.Error("", "a trick needs an animName or a music");
          // Tested last, so a refused trick does not take up its name and a later valid one may
          // use it. A price of 0 with a music id and no animation gets this far.
          if (names.Seen(t.trickName)) return e.Error("trickName", "duplicate name " + t.trickName);
          r.value.push_back(std::move(t));
        },
        true, "trickName");
  }
  r.errors = errors.Take();
  return r;
}

}  // namespace pufkin::content
