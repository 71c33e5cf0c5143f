/*
 * Reads the song list in three parts, the theme, the player's songs and the mini-games' tunes, all
 * checked by ReadSong. One IdSet passes through the three, so their order matters: when an id
 * repeats, the earlier part keeps it. ReadSongs handles the file and ParseSongs the parsed
 * document, which lets a document be checked without a file.
 */
#include "game/content/songs.h"

#include <algorithm>

namespace pufkin::content {

namespace {

// Returns false when the song must be left out. The id is looked at once both id and title were
// read, and it is recorded as seen before chords and melody are checked.
bool ReadSong(ContentReader& e, Song& song, IdSet& ids) {
  bool ok = e.Require("id", song.id) & e.Require("title", song.title);
  if (ok && !IsFileId(song.id)) {
    e.Error("id", "expected letters, digits and '_' only (it names the song's file)");
    ok = false;
  } else if (ok && ids.Seen(song.id)) {
    e.Error("id", "duplicate id " + song.id);
    ok = false;
  }
  // What the synthesiser needs to render the song at build time.
  if (!e.Require<std::vector<std::string>>("chords")) ok = false;
  if (auto melody = e.Require<nlohmann::json>("melody")) {
    const bool text = melody->is_string();
    // The emptiness test is needed because all_of is true for an empty list, which would then pass
    // as a melody.
    const bool texts = melody->is_array() && !melody->empty() &&
                       std::all_of(melody->begin(), melody->end(), [](const nlohmann::json& m) { return m.is_string(); });
    if (!text && !texts) {
      e.Error("melody", "expected a text or a list of texts");
      ok = false;
    }
  } else {
    ok = false;
  }
  // From here on a problem is reported but ok stays as it is: a song with bpm 0 gives a message
  // and is still kept. The values are read just to check them, as Song has no fields for them.
  if (e.Has("bpm") && e.Optional<double>("bpm", 1) <= 0) e.Error("bpm", "expected a number above 0");
  e.Optional<int32_t>("root", 60);
  if (e.Has("stepsPerBar") && e.Optional<int32_t>("stepsPerBar", 8) <= 0) e.Error("stepsPerBar", "expected a whole number above 0");
  const std::string scale = e.Optional<std::string>("scale", "major");
  if (scale != "major" && scale != "minor") e.Error("scale", "unknown scale " + scale + " (major or minor)");
  for (const char* part : {"lead", "bass", "comp", "drums"}) e.Object(part, false);
  return ok;
}

}  // namespace

Result<SongList> ParseSongs(const nlohmann::json& doc, const std::string& shown) {
  Result<SongList> r;
  ErrorList errors(shown);
  if (!doc.is_object()) {
    errors.Add("", "expected an object at the top level");
    r.errors = errors.Take();
    return r;
  }
  ContentReader root(doc, errors);
  IdSet ids;
  if (auto theme = root.Object("theme", false)) {
    ContentReader entry(theme->json(), errors, "theme");
    Song s;
    // A theme that fails leaves the built-in one of SongList in place.
    if (ReadSong(entry, s, ids)) r.value.theme = s;
  }
  root.Each("songs", [&](ContentReader& e, size_t) {
    Song s;
    if (ReadSong(e, s, ids)) r.value.songs.push_back(std::move(s));
  });
  root.Each(
      "games",
      [&](ContentReader& e, size_t) {
        Song s;
        if (ReadSong(e, s, ids)) r.value.games.push_back(std::move(s));
      },
      false);
  r.errors = errors.Take();
  return r;
}

Result<SongList> ReadSongs(const std::string& path, const std::string& shown) {
  ErrorList errors(shown.empty() ? path : shown);
  auto doc = ReadJsonFile(path, errors);
  if (!doc) return {SongList{}, errors.Take()};
  // Passing errors.file() on makes messages about the contents name the file just as messages
  // about reading it do.
  return ParseSongs(*doc, errors.file());
}

}  // namespace pufkin::content
