/*
 * Keeps the playing state of one sound source and passes starts, pauses, seeks and stops on to the
 * audio service. audio() finds that service on first use and registers the source with it; the
 * source must unregister before it dies. Calls that find no service yet change only the local
 * state.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pk {

AudioSource::AudioSource() = default;

// audio_ stays null in the copy, so the copy registers itself on first use.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      clip(other.clip),
      volume(other.volume),
      pitch(other.pitch),
      loop(other.loop),
      playOnAwake(other.playOnAwake) {}

AudioSource::~AudioSource() {
  if (audio_) audio_->Unregister(this);
}

Audio& AudioSource::audio() {
  if (!audio_) {
    audio_ = &world().EnsureService<Audio>();
    audio_->Register(this);
  }
  return *audio_;
}

void AudioSource::Awake() {
  audio();
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  Stop();
  if (audio_) audio_->Unregister(this);
  // Cleared so that the destructor does not unregister a second time.
  audio_ = nullptr;
}

void AudioSource::Play() {
  Audio& a = audio();
  a.StopBackend(*this);
  if (!clip) {
    playing_ = paused_ = false;
    return;
  }
  playing_ = true;
  paused_ = false;
  startedThisFrame_ = true;
  positionFrames_ = 0;
  // time() and SetTime() count in this clip's frames, so changing clip during play does not
  // disturb them.
  playingClip_ = clip;
  a.Record(*clip, volume, pitch, {}, loop, &object());
  a.StartBackend(*this);
}

void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  if (audio_) audio_->PauseBackend(*this, true);
}

void AudioSource::UnPause() {
  if (!playing_ || !paused_) return;
  paused_ = false;
  if (audio_) audio_->PauseBackend(*this, false);
}

void AudioSource::Stop() {
  if (audio_) audio_->StopBackend(*this);
  playing_ = paused_ = false;
  positionFrames_ = 0;
  playingClip_.reset();
}

float AudioSource::time() const {
  const AudioClip* c = playingClip_ ? playingClip_.get() : clip.get();
  if (!c || !playing_) return 0;
  return static_cast<float>(positionFrames_ / c->frequency());
}

void AudioSource::SetTime(float seconds) {
  if (!playing_ || !playingClip_) return;
  // The last frame is the upper limit: asking for 5 s in a 2 s clip at 44100 Hz gives frame 88199,
  // not 220500.
  positionFrames_ = std::clamp<double>(static_cast<double>(seconds) * playingClip_->frequency(), 0.0,
                                       static_cast<double>(std::max<int64_t>(playingClip_->samples() - 1, 0)));
  if (audio_) audio_->SeekBackend(*this);
}

void AudioSource::Dump(nlohmann::json& out) const {
  out["clip"] = clip ? clip->name() : "";
  out["volume"] = volume;
  out["pitch"] = pitch;
  out["loop"] = loop;
  out["isPlaying"] = isPlaying();
  out["isPaused"] = isPaused();
  out["time"] = time();
}

}  // namespace pk
