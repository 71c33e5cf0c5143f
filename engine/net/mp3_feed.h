#pragma once
// Decodes an MP3 while it downloads: bytes go in as they arrive, samples come out, and at the end
// the decoder says whether it was a whole MP3. Downloads are outside input, so anything that is
// not a complete MP3 (a web page, a cut-off file, noise) ends in an error text, never a crash or a
// clip of garbage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

struct mpg123_handle_struct;

namespace pk {

class Mp3Feed {
 public:
  // maxSeconds bounds the decoded length: a small file can hold hours of low-rate audio.
  explicit Mp3Feed(float maxSeconds);
  ~Mp3Feed();
  Mp3Feed(const Mp3Feed&) = delete;
  Mp3Feed& operator=(const Mp3Feed&) = delete;

  // False once the data cannot be an MP3 (then error() says why); later calls do nothing.
  bool Feed(const void* bytes, size_t size);
  // The clip, or null with error() set: not an MP3, truncated, too long, or no sound in it.
  AudioClipPtr Finish(std::string name);

  const std::string& error() const { return error_; }
  size_t fedBytes() const { return fed_; }

 private:
  bool Drain(const unsigned char* in, size_t size);
  bool Fail(std::string why);

  mpg123_handle_struct* h_ = nullptr;
  float maxSeconds_;
  std::vector<float> pcm_;
  std::vector<unsigned char> out_;
  int channels_ = 0;
  int rate_ = 0;
  size_t fed_ = 0;
  unsigned char head_[3] = {0, 0, 0};  // the first bytes, to tell an MP3 from anything else
  size_t headSize_ = 0;
  std::string error_;
};

}  // namespace pk
