#pragma once
// Plays one clip at a time with a volume, a pitch and looping. Audio runs in real time: the game's
// time scale does not slow or stop it. Whether a source is playing and where it is in its clip are
// tracked by the engine itself from the frames' real time, the same with a sound card or without
// one, so headless runs and tests see exactly what a player would hear.
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace pk {

class Audio;

class AudioSource final : public Component {
 public:
  AudioSource();
  // A copy (prefab clone) takes the designer-set fields and none of the playing state.
  AudioSource(const AudioSource& other);
  ~AudioSource() override;

  // --- designer-set; changes to volume and pitch take effect on the sound at the end of the frame
  AudioClipPtr clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // playback speed; 1.25 plays a quarter faster and higher
  bool loop = false;
  bool playOnAwake = false;

  // Starts the clip from the beginning (from the start of a paused clip too).
  void Play();
  // Keeps the place; UnPause goes on from it. Pausing a source that is not playing does nothing.
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return playing_ && paused_; }
  // Seconds into the clip (0 when stopped).
  float time() const;
  void SetTime(float seconds);
  int64_t timeSamples() const { return static_cast<int64_t>(positionFrames_); }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Audio;
  Audio* audio_ = nullptr;  // the world's audio service; set on first use
  Audio& audio();

  bool playing_ = false;
  bool paused_ = false;
  bool startedThisFrame_ = false;
  double positionFrames_ = 0;       // engine-tracked place in the clip, in its sample frames
  AudioClipPtr playingClip_;        // the clip the backend was given (clip may change meanwhile)
  uint32_t alSource_ = 0;           // OpenAL source while one is attached
  struct Stream;
  std::unique_ptr<Stream> stream_;  // streamed clips: the decoder and its queued buffers
};

}  // namespace pk
