// pufkin-synth --content DIR --out DIR [--format ogg|wav]
// Writes <out>/music/<id>.<fmt> for the theme, every song and every game tune of
// content/music/songs.json, and <out>/sounds/<id>.<fmt> for every content/sounds/*.json. Prints
// each file's levels and fails when one is silent or clipped, so a broken pattern never ships
// quietly.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "synth.h"

namespace fs = std::filesystem;

namespace {

// FNV-1a over the id's bytes, so an id gets the same seed on every run and renaming a sound
// changes it. The unsigned char loop variable keeps bytes above 127 from sign-extending into the
// high bits, and the multiplication wraps modulo 2^32.
uint32_t Seed(const std::string& id) {
  uint32_t h = 2166136261u;
  for (unsigned char c : id) h = (h ^ c) * 16777619u;
  return h;
}

// Measures before writing: a rejected buffer returns false with nothing written, so a file from an
// earlier run stays in place. The format reaches WriteSound only through the path's extension.
bool Emit(const fs::path& path, const synth::Buffer& b) {
  auto lv = synth::Measure(b);
  double seconds = static_cast<double>(b.frames()) / synth::kRate;
  std::printf("%-40s %6.2f s  peak %.3f  rms %6.1f dBFS\n", path.filename().string().c_str(), seconds, lv.peak, lv.rmsDb);
  // Either limit alone rejects: a peak of 0.5 with an rms of -45 dBFS still fails, which catches a
  // lone click in a silent buffer.
  if (lv.peak < 0.1f || lv.rmsDb < -40.f) {
    std::fprintf(stderr, "pufkin-synth: %s is (nearly) silent\n", path.string().c_str());
    return false;
  }
  if (lv.peak > 0.99f) {
    std::fprintf(stderr, "pufkin-synth: %s clips\n", path.string().c_str());
    return false;
  }
  return synth::WriteSound(path.string(), b);
}

bool ReadJson(const fs::path& p, nlohmann::json& out) {
  std::ifstream f(p);
  // The false argument turns off parse exceptions, so malformed JSON comes back as a discarded
  // value and is reported below with its path.
  out = nlohmann::json::parse(f, nullptr, false);
  if (!f || out.is_discarded()) {
    std::fprintf(stderr, "pufkin-synth: cannot read %s\n", p.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path content, out;
  std::string format = "ogg";
  for (int i = 1; i < argc; ++i) {
    // A flag given last, without its value, fails the i + 1 test and falls through to the usage
    // message.
    if (!std::strcmp(argv[i], "--content") && i + 1 < argc) content = argv[++i];
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--format") && i + 1 < argc) format = argv[++i];
    else {
      std::fprintf(stderr, "usage: pufkin-synth --content DIR --out DIR [--format ogg|wav]\n");
      return 2;
    }
  }
  if (content.empty() || out.empty() || (format != "ogg" && format != "wav")) {
    std::fprintf(stderr, "usage: pufkin-synth --content DIR --out DIR [--format ogg|wav]\n");
    return 2;
  }
  fs::create_directories(out / "music");
  fs::create_directories(out / "sounds");
  bool ok = true;
  try {
    nlohmann::json songs;
    if (!ReadJson(content / "music" / "songs.json", songs)) return 1;
    std::vector<nlohmann::json> all;
    if (songs.contains("theme")) all.push_back(songs["theme"]);
    // Unlike the theme and games, the songs key is required: at() throws when it is missing, which
    // ends the run with 1.
    for (const auto& s : songs.at("songs")) all.push_back(s);
    // The mini-games' tunes: rendered like songs, not in the music player's list.
    if (songs.contains("games"))
      for (const auto& s : songs["games"]) all.push_back(s);
    for (const auto& s : all) {
      const std::string id = s.at("id").get<std::string>();
      // &= does not short-circuit, so later sounds are still rendered and reported after one
      // fails.
      ok &= Emit(out / "music" / (id + "." + format), synth::RenderSong(s, Seed(id)));
    }
    std::vector<fs::path> effects;
    for (const auto& e : fs::directory_iterator(content / "sounds"))
      if (e.path().extension() == ".json") effects.push_back(e.path());
    // Directory iteration order is unspecified; sorting keeps the report in the same order between
    // runs.
    std::sort(effects.begin(), effects.end());
    for (const auto& p : effects) {
      nlohmann::json e;
      // A bad effect file is skipped but still makes the exit code 1, whereas an unreadable
      // songs.json stops the run at once.
      if (!ReadJson(p, e)) { ok = false; continue; }
      // Without an id, door.json becomes door.ogg and is seeded from "door".
      const std::string id = e.value("id", p.stem().string());
      ok &= Emit(out / "sounds" / (id + "." + format), synth::RenderEffect(e, Seed(id)));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pufkin-synth: %s\n", e.what());
    return 1;
  }
  return ok ? 0 : 1;
}
