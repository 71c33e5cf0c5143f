#pragma once
// pufkin-synth: the game's music and sound effects, synthesised from the note patterns the
// designers keep in content/music/songs.json and content/sounds/*.json.
#include <nlohmann/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 44100;

// Interleaved stereo.
struct Buffer {
  std::vector<float> l, r;
  explicit Buffer(size_t frames = 0) : l(frames), r(frames) {}
  size_t frames() const { return l.size(); }
};

// Renders one song of the list; the result loops seamlessly (tails of the last bar and of the
// reverb wrap onto its start).
Buffer RenderSong(const nlohmann::json& song, uint32_t seed);
// Renders one effect definition.
Buffer RenderEffect(const nlohmann::json& effect, uint32_t seed);

struct Levels {
  float peak = 0;
  float rmsDb = -200;
};
Levels Measure(const Buffer& b);

bool WriteSound(const std::string& path, const Buffer& b);  // .ogg (Vorbis) or .wav by extension

}  // namespace synth
