#pragma once
// A sound: decoded PCM in memory (interleaved float samples), or a file streamed while it plays
// (long music). Clips are shared: every source that plays one holds a pointer to it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pk {

enum class AudioLoad : uint8_t {
  Decompress,  // decode the whole file (effects, voice lines) when first needed: played, read
  Stream,      // keep only the file's description; decode bit by bit while playing (music)
};

class AudioClip {
 public:
  // Decodes WAV, OGG/Vorbis, MP3 (and whatever else libsndfile reads). Null and an error in the log
  // when the file is missing or not a sound. The clip's name is the file name without extension.
  static std::shared_ptr<AudioClip> Load(const std::string& path, AudioLoad mode = AudioLoad::Decompress);
  // Decodes a file held in memory (e.g. an MP3 downloaded over HTTP).
  static std::shared_ptr<AudioClip> Decode(std::string name, const void* bytes, size_t size);
  // A silent clip to be filled with SetData (the microphone records into one of these).
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency);
  // A clip holding these interleaved samples.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                int frequency);

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Length in sample frames (one frame = one sample of every channel).
  int64_t samples() const { return frames_; }
  float length() const { return frequency_ > 0 ? static_cast<float>(static_cast<double>(frames_) / frequency_) : 0.f; }
  bool streamed() const { return streamed_; }
  const std::string& path() const { return path_; }  // streamed clips: the file they read

  // Interleaved samples from frame `offsetSamples` on; reads past the end wrap to the start, as a
  // looping clip does. False for streamed clips.
  bool GetData(float* out, size_t count, int64_t offsetSamples) const;
  // Writes interleaved samples at frame `offsetSamples`, wrapping past the end to the start.
  bool SetData(const float* in, size_t count, int64_t offsetSamples);
  const std::vector<float>& data() const {
    EnsureDecoded();
    return data_;
  }
  // Bumped by every SetData, so players know to upload the samples again.
  uint64_t version() const { return version_; }
  // Lets go of the decoded samples of a clip read from a file and never changed: the sound
  // device holds its own copy once it has them. Anything that asks for them later (data(),
  // GetData, the levels) decodes the file again. Clips made in memory keep theirs.
  void ReleaseDecoded() const;
  bool decodedInMemory() const { return !data_.empty(); }

  // Peak and RMS over all samples (decoded clips); for checking levels of generated sounds.
  float Peak() const;
  float Rms() const;

  AudioClip() = default;  // use the factories

 private:
  // Files whose length the header tells are decoded when first used: most voice lines and effects
  // are never played in a session, and their samples would sit in memory (floats, 4 bytes each).
  void EnsureDecoded() const;
  mutable bool decodePending_ = false;
  std::string name_;
  std::string path_;
  int channels_ = 1;
  int frequency_ = 44100;
  mutable int64_t frames_ = 0;
  bool streamed_ = false;
  mutable std::vector<float> data_;
  uint64_t version_ = 1;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

// "Pufkin/voice.mp3" -> "voice".
std::string ClipNameFromPath(std::string_view path);

}  // namespace pk
