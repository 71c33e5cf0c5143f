#pragma once
// A small jukebox on the sound manager's music channel: songs with Russian titles, next and
// previous, a random pick, pause.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

struct MusicElement {
  std::string rusName;  // the title shown
  pk::AudioClipPtr clip;
};

class MusicPlayer final : public pk::Component {
 public:
  // --- designer-set
  std::vector<MusicElement> songs;  // the build's song list when left empty
  // Shows the current song's title on the player's text control (bound by the scene).
  std::function<void(std::string_view)> songName;
  pk::Handle<pk::Object> canvas;  // the player's controls

  void PlayRandomMusic();
  void PlayMusic(int clipNum);
  void NextSong();  // after the last comes the first
  void PrevSong();  // before the first comes the last
  void Pause();     // pauses the music channel when it plays, else sets it going
  void SetVisible(bool visible);

  int currentSong() const { return currentSongNum_; }
  const std::string& songTitle() const { return shownTitle_; }
  pk::AudioSource* source() const { return source_.Get(); }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;

 private:
  void UpdateMusicFile(int n);

  pk::Handle<pk::AudioSource> source_;
  int currentSongNum_ = 0;
  std::string shownTitle_;
};

// The songs the build generated from content/music/songs.json, in the file's order, each streamed
// from <generated>/music/<id>.ogg. Songs whose file is missing are left out (with a warning).
std::vector<MusicElement> LoadSongs(pk::World& world);

}  // namespace pufkin
