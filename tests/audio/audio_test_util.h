#pragma once
// Small helpers for the audio tests: test signals and sound files written with libsndfile.
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace pk::test {

inline std::vector<float> Sine(double hz, double seconds, int rate, int channels = 1, float amp = 0.5f) {
  size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          amp * static_cast<float>(std::sin(2 * 3.14159265358979 * hz * static_cast<double>(i) / rate));
  return out;
}

// Writes interleaved samples; format is SF_FORMAT_WAV|..., SF_FORMAT_OGG|SF_FORMAT_VORBIS, or
// SF_FORMAT_MPEG|SF_FORMAT_MPEG_LAYER_III.
inline bool WriteSoundFile(const std::string& path, const std::vector<float>& samples, int channels, int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  bool ok = sf_writef_float(f, samples.data(), frames) == frames;
  sf_close(f);
  return ok;
}

inline AudioClipPtr ClipOfSeconds(const std::string& name, double seconds, int rate = 8000) {
  return AudioClip::FromSamples(name, Sine(440, seconds, rate), 1, rate);
}

constexpr int64_t kFrameMicros = 16667;  // one frame at 60 per second

}  // namespace pk::test
