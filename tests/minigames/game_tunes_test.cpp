// The games' tunes in the song list: read apart from the player's songs, checked like them, and
// the build's list holds one for each game page.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "game/content/songs.h"
#include "tests/support/test_support.h"

namespace pufkin::content {
namespace {

TEST(GameTunes, ReadApartFromTheSongsWithIdsUniqueAcrossBoth) {
  Result<SongList> list = ParseSongs(nlohmann::json::parse(R"({
      "songs": [{"id": "song_a", "title": "А", "chords": [], "melody": "1"}],
      "games": [{"id": "game_a", "title": "Игра", "chords": [], "melody": "1"},
                {"id": "song_a", "title": "Повтор", "chords": [], "melody": "1"}]})"),
                                     "songs.json");
  ASSERT_EQ(list.value.songs.size(), 1u);
  ASSERT_EQ(list.value.games.size(), 1u);
  EXPECT_EQ(list.value.games[0].id, "game_a");
  ASSERT_EQ(list.errors.size(), 1u);
  EXPECT_NE(list.errors[0].find("games[1] (song_a)"), std::string::npos) << list.errors[0];
}

TEST(GameTunes, TheGameHasATuneForEachPage) {
  Result<SongList> list = ReadSongs(pk::test::SourceDir() + "/content/music/songs.json");
  EXPECT_TRUE(list.errors.empty());
  for (const char* id : {"game_apple", "game_catch", "game_space", "game_snake"})
    EXPECT_TRUE(std::any_of(list.value.games.begin(), list.value.games.end(), [&](const Song& s) { return s.id == id; }))
        << id;
  for (const Song& s : list.value.songs) EXPECT_NE(s.id.rfind("game_", 0), 0u) << "a game tune in the player's list";
}

}  // namespace
}  // namespace pufkin::content
