#pragma once
// content/music/songs.json: the room's theme and the player's songs. The build's synthesiser
// (tools/sounds) renders each into music/<id>.ogg; the game reads the ids and the shown titles.
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kSongsFile = "music/songs.json";

struct Song {
  std::string id;     // the clip's file name; letters, digits and '_'
  std::string title;  // shown to the player
};

struct SongList {
  Song theme{"theme", "Музыка"};  // what the music channel plays before a song is chosen
  std::vector<Song> songs;        // in file order: the player's song numbers
  std::vector<Song> games;        // "games" (optional): the mini-games' tunes, not in the player's list
};

// Each song (and the theme) needs "id", "title", "chords" (list of texts) and "melody" (a text or
// a list of texts); "bpm", "root", "scale" ("major"/"minor"), "stepsPerBar" are checked when given.
// Ids are unique across the theme, the songs and the games' tunes.
[[nodiscard]] Result<SongList> ReadSongs(const std::string& path, const std::string& shown = {});
[[nodiscard]] Result<SongList> ParseSongs(const nlohmann::json& doc, const std::string& shown);

}  // namespace pufkin::content
