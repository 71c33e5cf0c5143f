#pragma once
// All of the game's sound goes through here: the music channel, Pufkin's voice channel and short
// effects, each on a copy of a sound object of its own. Obeys the settings screen's two switches.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/world.h"

namespace pufkin {

class SoundManager final : public pk::Component {
 public:
  // The sound manager in use: the first one created while none lives; absent once it is gone.
  static inline pk::Handle<SoundManager> Instance;

  // --- designer-set
  pk::Handle<pk::AudioSource> music;  // volume 0.4 while music is on, 0 while off
  pk::Handle<pk::AudioSource> voice;  // volume 1 while sounds are on, 0 while off; one clip at a time
  pk::Template soundPrefab;           // builds an object with an AudioSource; one copy per effect
  pk::AudioClipPtr clickSound;
  pk::AudioClipPtr coinSound;
  pk::AudioClipPtr congratSound;

  // Plays `clip` as an effect on its own copy of soundPrefab, named after the clip, under this
  // object; the copy goes 1 s after the clip ends, to "Spare" under this object, and the next
  // effect takes it again (a tap's click makes nothing new). Nothing at all while sounds are
  // switched off.
  void PlayClip(const pk::AudioClipPtr& clip, float volume, float pitch);
  // Plays `clip` on the voice channel unless the channel is busy or the clip is empty: a new line
  // never interrupts the current one. With sounds off the line still runs, silently, and keeps
  // the channel busy for its length.
  void Say(const pk::AudioClipPtr& clip);
  void Click();    // the button click at 0.4
  void Coin();     // the coin at 1
  void Congrat();  // music down to 0.1 if it is on, then the congratulation
  void MusicVolume();
  void PauseMusic(bool isOn);  // true pauses the music channel, false resumes it
  // Applies the saved switches to the two channels' volumes.
  void UpdateStates();

  void Dump(nlohmann::json& out) const override;

  // Volumes the switches give the channels.
  static constexpr float kMusicOnVolume = 0.4f;
  static constexpr float kVoiceOnVolume = 1.0f;
  static constexpr float kClickVolume = 0.4f;
  static constexpr float kCongratMusicVolume = 0.1f;
  static constexpr float kEffectLinger = 1.0f;  // seconds an effect copy outlives its clip

 protected:
  void Awake() override;
  void Start() override;
  void Update(const pk::Time& t) override;

 private:
  struct Playing {
    pk::Handle<pk::Object> copy;
    int64_t until = 0;  // the world's scaled clock (microseconds) when it is put away
  };
  pk::Object* TakeSpare();
  std::vector<Playing> playing_;
  std::vector<pk::Handle<pk::Object>> spare_;
  pk::Handle<pk::Object> spareHolder_;
};

// The effect template used when the scene sets none: one object with an AudioSource.
void DefaultSoundPrefab(pk::Object& root);

}  // namespace pufkin
