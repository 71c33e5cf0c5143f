#pragma once
// content/sounds/<id>.json: one sound effect each, rendered by the build's synthesiser into
// sounds/<id>.ogg; the game loads it by that name.
#include <string>
#include <vector>

#include "game/content/content_reader.h"

namespace pufkin::content {

inline constexpr const char* kSoundsFolder = "sounds";

struct SoundNote {
  std::string instrument = "bell";
  double note = 72;    // MIDI note
  double at = 0;       // seconds from the start
  double length = 0.1;  // seconds
};

struct SoundDef {
  std::string id;  // the file's name without .json; an "id" in the file must say the same
  double length = 1.0;
  std::vector<SoundNote> notes;
};

// "notes" (a list of objects; instrument a text, note/at/length/velocity/pan numbers when given)
// is required; "id", "length", "reverb", "peak" are checked when given.
[[nodiscard]] Result<SoundDef> ReadSoundDef(const std::string& path, const std::string& shown = {});
[[nodiscard]] Result<SoundDef> ParseSoundDef(const nlohmann::json& doc, const std::string& fileId,
                                             const std::string& shown);

}  // namespace pufkin::content
