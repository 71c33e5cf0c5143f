#pragma once
// Internal to engine/audio: a streamed clip being played, its decoder and the buffers OpenAL has
// queued from it.
#include <sndfile.h>

#include <cstdint>

#include "engine/audio/audio_source.h"

namespace pk {

struct AudioSource::Stream {
  static constexpr int kBuffers = 4;
  SNDFILE* file = nullptr;
  uint32_t buffers[kBuffers] = {};
  bool eof = false;
  ~Stream() {
    if (file) sf_close(file);
  }
};

}  // namespace pk
