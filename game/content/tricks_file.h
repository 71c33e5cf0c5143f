#pragma once
// The tricks Pufkin can be taught: content/tricks.json. Each names the animation trigger he plays
// (empty: none), the song of content/music/tricks.json that plays over the paused room music
// (empty: none) and the price in coins.
//
//   {"tricks": [{"trickName": "Твист", "animName": "Twist", "music": "trick_twist", "price": 150}]}
#include <cstdint>
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kTricksFile = "tricks.json";
// The tricks' songs, in the song list's format; the synthesiser renders them to music/<id>.ogg.
inline constexpr const char* kTrickSongsFile = "music/tricks.json";

struct TrickDef {
  std::string trickName;
  std::string animName;
  std::string music;  // a song id, or empty
  int32_t price = 0;
};

// Refuses an entry without a name, with a negative price, with a music id that is not a song id,
// or with neither an animation nor a song.
Result<std::vector<TrickDef>> ReadTricks(const std::string& path, const std::string& shown = {});

}  // namespace pufkin::content
