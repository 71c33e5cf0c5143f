/*
 * Lends the shared music channel to a page's tune and restores it afterwards. What was playing
 * before is kept in a MusicHome on the channel's own object, so overlapping pages share one record
 * and one count of holders.
 */
#include "game/minigames/page_music.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio_source.h"
#include "game/sound/sound_manager.h"

namespace pufkin {

namespace {

pk::AudioSource* MusicChannel() {
  SoundManager* sound = SoundManager::Instance.Get();
  return sound ? sound->music.Get() : nullptr;
}

}  // namespace

void PageMusic::OnEnable() {
  pk::AudioSource* music = MusicChannel();
  if (!music || !tune) return;
  auto* home = music->object().GetComponent<MusicHome>();
  if (!home) home = music->object().AddComponent<MusicHome>();
  // Only the first holder saves. A second page arriving while the first is up would otherwise
  // record the first page's tune as the room's music.
  if (home->holders++ == 0) {
    home->clip = music->clip;
    home->loop = music->loop;
    home->playing = music->isPlaying();
  }
  music->clip = tune;
  music->loop = true;
  music->Play();
  playing_ = true;
}

void PageMusic::OnDisable() {
  // False when OnEnable found no channel or no tune; such a page took no hold and must not release
  // one.
  if (!playing_) return;
  playing_ = false;
  pk::AudioSource* music = MusicChannel();
  auto* home = music ? music->object().GetComponent<MusicHome>() : nullptr;
  // Another page took the channel while this one was up: it gives the room's music back later.
  if (!home || --home->holders > 0) return;
  music->clip = home->clip;
  music->loop = home->loop;
  if (home->playing && home->clip) music->Play();
  else music->Stop();
}

void PageMusic::Dump(nlohmann::json& out) const { out["playing"] = playing_; }

}  // namespace pufkin
