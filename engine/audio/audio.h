#pragma once
// The world's audio service: the output device (OpenAL Soft), clip loading by name, throw-away
// effect voices, the microphone, and a record of everything played for tests and automation.
//
// Output: a real sound card, OpenAL's silent null output, its wave-file output, or none at all.
// A missing sound card never stops the game: it says so once in the log and plays silently, and
// every source keeps its state (playing, place in the clip) exactly as with sound.
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/microphone.h"
#include "engine/core/service.h"

namespace pk {

class AudioSource;
class Object;
class Settings;
class World;

struct AudioOptions {
  enum class Output : uint8_t {
    Device,  // the system's sound card; silent (one log line) when there is none
    Null,    // OpenAL's null output: mixes in real time, plays nothing
    Wave,    // OpenAL's wave writer: everything heard goes to waveFile
    None,    // no OpenAL at all (headless runs)
  };
  Output output = Output::Device;
  std::string waveFile;
  std::string microphoneFile;  // non-empty: the microphone plays this sound file (tests, scripts)
  std::vector<std::string> searchDirs;  // where LoadClip looks for clips by name

  // PUFKIN_AUDIO = device | null | wave:/path/out.wav | none, PUFKIN_MICROPHONE_FILE = path.
  static AudioOptions FromEnvironment();
  // "audio.output", "audio.waveFile", "audio.microphoneFile" over the environment's choice.
  static AudioOptions FromSettings(const Settings& settings);
  static bool ParseOutput(std::string_view text, Output& out);
};

// One Play of a source or effect, as it was asked for.
struct PlayRecord {
  std::string clip;     // the clip's name
  float volume = 1;
  float pitch = 1;
  std::string channel;  // the playing object's path ("SoundManager/Voice"), or "effect"
  bool loop = false;
  int64_t frame = 0;    // the world's frame count when it started
};

// The last `capacity` plays, oldest first, in slots made once: a play writes over the oldest
// slot's strings in place, so recording one (every effect a tap makes) needs no heap once the
// slots have held names this long.
class PlayLog {
 public:
  explicit PlayLog(size_t capacity);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const PlayRecord& operator[](size_t i) const { return slots_[(first_ + i) % slots_.size()]; }
  const PlayRecord& front() const { return (*this)[0]; }
  const PlayRecord& back() const { return (*this)[size_ - 1]; }
  void clear() { first_ = size_ = 0; }
  // The slot for a new play (the oldest one once full), its fields to be written over.
  PlayRecord& Push();

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PlayRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const PlayRecord*;
    using reference = const PlayRecord&;
    const_iterator(const PlayLog* log, size_t i) : log_(log), i_(i) {}
    reference operator*() const { return (*log_)[i_]; }
    pointer operator->() const { return &(*log_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const PlayLog* log_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::vector<PlayRecord> slots_;
  size_t first_ = 0, size_ = 0;
};

class Audio final : public Service {
 public:
  explicit Audio(World& world);  // options from the world's settings and the environment
  Audio(World& world, AudioOptions options);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool hasDevice() const { return device_ != nullptr; }
  const std::string& deviceName() const { return deviceName_; }
  const AudioOptions& options() const { return options_; }
  World& world() const { return world_; }

  // Master volume over every source (0..1).
  void SetMasterVolume(float volume);
  float masterVolume() const { return masterVolume_; }

  // Clips by name: "sounds/click" finds sounds/click.ogg (or .wav, .mp3) in the search dirs.
  // Loaded once and shared; null (logged once per name) when nothing matches.
  void AddSearchDir(std::string dir);
  AudioClipPtr LoadClip(std::string_view name, AudioLoad mode = AudioLoad::Decompress);

  // A throw-away voice for a one-off sound; it frees itself when the clip ends.
  void PlayEffect(const AudioClipPtr& clip, float volume = 1, float pitch = 1);
  size_t effectCount() const { return effects_.size(); }

  Microphone& microphone() { return microphone_; }

  // Everything started since the world began (the last kMaxPlayRecords), oldest first.
  static constexpr size_t kMaxPlayRecords = 512;
  const PlayLog& plays() const { return plays_; }
  void ClearPlays() { plays_.clear(); }
  // Sources that are playing now.
  std::vector<const AudioSource*> PlayingSources() const;

  void EndFrame(World&) override;
  void OnApplicationPause(World&, bool paused) override;
  void Dump(const World&, nlohmann::json& root) const override;

 private:
  friend class AudioSource;
  struct Effect;
  struct CachedBuffer;

  void OpenDevice();
  void CloseDevice();
  // `channel` names the channel; `source`, when given, names it by its path instead.
  void Record(const AudioClip& clip, float volume, float pitch, std::string_view channel, bool loop,
              const Object* source = nullptr);
  uint32_t BufferFor(const AudioClipPtr& clip);  // 0 without a device
  void Register(AudioSource* s);
  void Unregister(AudioSource* s);
  void StartBackend(AudioSource& s);
  void StopBackend(AudioSource& s);
  void PauseBackend(AudioSource& s, bool paused);
  void SeekBackend(AudioSource& s);
  void ApplyParams(AudioSource& s);
  void PumpStream(AudioSource& s);
  void CollectBuffers();

  World& world_;
  AudioOptions options_;
  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  std::string deviceName_;
  float masterVolume_ = 1;
  bool appPaused_ = false;
  int64_t lastStartupMicros_ = -1;

  std::vector<AudioSource*> sources_;
  std::vector<std::unique_ptr<Effect>> effects_;
  std::vector<std::unique_ptr<CachedBuffer>> buffers_;
  std::vector<uint32_t> retiredBuffers_;
  // The streaming chunk, reused: music is pumped every frame.
  std::vector<float> streamPcm_;
  std::vector<int16_t> streamOut_;
  std::unordered_map<std::string, AudioClipPtr> clipCache_;
  std::vector<std::string> missingClips_;
  PlayLog plays_{kMaxPlayRecords};
  Microphone microphone_;
};

}  // namespace pk
