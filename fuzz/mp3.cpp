// fuzz-libs: pufkin_engine_net pufkin_engine_audio
// An answer clip as the content server (or anything pretending to be it) sends it: decoded in one
// piece and fed in small chunks as it downloads; each must end in a clip or an error.
#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"
#include "engine/net/mp3_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (pk::Log::SetMinLevel(pk::LogLevel::Error), pk::Log::SetStderr(false), true);
  (void)quiet;
  (void)pk::AudioClip::Decode("fuzz", data, size);
  pk::Mp3Feed feed(30.0f);
  const size_t chunk = size > 0 ? 1 + data[0] % 97 : 1;
  for (size_t at = 0; at < size; at += chunk)
    if (!feed.Feed(data + at, size - at < chunk ? size - at : chunk)) break;
  (void)feed.Finish("fuzz");
  return 0;
}
