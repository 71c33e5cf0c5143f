/*
 * Plays a list of songs through the music channel that SoundManager owns, so starting a song
 * replaces whatever that channel held, the room's theme included. The song-changing calls settle
 * currentSongNum_ first and then go through UpdateMusicFile, which swaps the clip and reports the
 * title. The index can therefore name a song that is not on the channel yet.
 */
#include "game/sound/music_player.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/content/content_dir.h"
#include "game/content/songs.h"
#include "game/sound/sound_assets.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

std::vector<MusicElement> LoadSongs(pk::World& world) {
  std::vector<MusicElement> out;
  auto list = content::ReadSongs(content::PathOf(world.settings(), content::kSongsFile),
                                 content::ShownName(content::kSongsFile));
  content::LogErrors(list.errors, "the player leaves that song out");
  // A song without a clip is skipped, so indexes count loaded songs: if the second of five is
  // missing, the third gets index 1.
  for (const content::Song& s : list.value.songs)
    if (auto clip = LoadMusic(world, "music/" + s.id)) out.push_back({s.title, std::move(clip)});
  return out;
}

void MusicPlayer::Awake() {
  if (songs.empty()) songs = LoadSongs(world());
  // Picks an index only; the channel keeps its clip until a song is asked for.
  currentSongNum_ = world().random().Range(0, static_cast<int>(songs.size()));
  // The sound manager must have woken first, since its Awake sets Instance and may create the
  // music channel.
  if (SoundManager::Instance) source_ = SoundManager::Instance->music;
  else pk::Log::Error("MusicPlayer: no sound manager, the player stays silent");
}

void MusicPlayer::UpdateMusicFile(int n) {
  auto* src = source_.Get();
  if (!src || n < 0 || n >= static_cast<int>(songs.size())) return;
  const MusicElement& song = songs[static_cast<size_t>(n)];
  // The song on the channel already: it goes on from where it is.
  if (src->clip == song.clip) return;
  src->clip = song.clip;
  shownTitle_ = song.rusName;
  if (songName) songName(shownTitle_);
  // The channel may still be paused, by Pause here or by SoundManager::PauseMusic, so that is
  // lifted before the new clip starts.
  src->UnPause();
  src->Play();
}

void MusicPlayer::PlayRandomMusic() {
  currentSongNum_ = world().random().Range(0, static_cast<int>(songs.size()));
  UpdateMusicFile(currentSongNum_);
}

void MusicPlayer::PlayMusic(int clipNum) {
  if (clipNum < 0 || clipNum >= static_cast<int>(songs.size())) {
    pk::Log::Warning("MusicPlayer: no song ", clipNum);
    return;
  }
  currentSongNum_ = clipNum;
  UpdateMusicFile(currentSongNum_);
}

void MusicPlayer::NextSong() {
  if (songs.empty()) return;
  // While the room's theme still plays, the song the index names has not been heard yet: it is
  // the next one, not the one after it.
  auto* src = source_.Get();
  const bool onListedSong = src && src->clip && src->clip == songs[static_cast<size_t>(currentSongNum_)].clip;
  // With four songs, index 3 steps to 4 and wraps to 0. With the theme on the channel, index 2
  // stays 2 and that song starts.
  if (onListedSong && ++currentSongNum_ >= static_cast<int>(songs.size())) currentSongNum_ = 0;
  UpdateMusicFile(currentSongNum_);
}

void MusicPlayer::PrevSong() {
  if (songs.empty()) return;
  // Steps back whatever the channel holds; with five songs, index 0 becomes -1 and wraps to 4.
  if (--currentSongNum_ < 0) currentSongNum_ = static_cast<int>(songs.size()) - 1;
  UpdateMusicFile(currentSongNum_);
}

void MusicPlayer::Pause() {
  auto* src = source_.Get();
  if (!src) return;
  if (src->isPlaying()) src->Pause();
  else if (src->isPaused()) src->UnPause();  // the player expects a paused song to go on, not restart
  else src->Play();
}

void MusicPlayer::SetVisible(bool visible) {
  if (auto* c = canvas.Get()) c->SetActive(visible);
}

void MusicPlayer::Dump(nlohmann::json& out) const {
  out["currentSongNum"] = currentSongNum_;
  out["songName"] = shownTitle_;
  out["songs"] = songs.size();
  auto* src = source_.Get();
  out["isPlaying"] = src && src->isPlaying();
}

}  // namespace pufkin
