/*
 * Synthesises a sine tone and encodes it in memory at a constant 64 kbit/s. The encoder's output
 * is gathered in two steps, the main buffer and then the flush, and the tag is patched in last.
 */
#include "tests/net/tone_mp3.h"

#include <lame/lame.h>

#include <cmath>
#include <vector>

namespace pk::test {

std::string ToneMp3(float seconds, int rate, bool lameTag) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_num_channels(gf, 1);
  lame_set_mode(gf, MONO);
  lame_set_brate(gf, 64);
  lame_set_bWriteVbrTag(gf, lameTag ? 1 : 0);
  lame_set_quality(gf, 5);
  lame_init_params(gf);

  const int n = static_cast<int>(std::lround(seconds * static_cast<float>(rate)));
  std::vector<float> pcm(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) pcm[static_cast<size_t>(i)] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / static_cast<float>(rate));
  // LAME's documented worst case for the output: 22050 samples give room for 34762 bytes.
  std::vector<unsigned char> out(static_cast<size_t>(1.25 * n + 7200));
  int bytes = lame_encode_buffer_ieee_float(gf, pcm.data(), pcm.data(), n, out.data(), static_cast<int>(out.size()));
  std::string mp3(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(bytes > 0 ? bytes : 0));
  // The flush may overwrite `out`, since its first contents are already copied into `mp3`.
  bytes = lame_encode_flush(gf, out.data(), static_cast<int>(out.size()));
  if (bytes > 0) mp3.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(bytes));
  if (lameTag) {
    // The encoder wrote a placeholder first frame; the real tag is known only now.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(gf, tag, sizeof tag);
    // Replaces the placeholder byte for byte, so the frames after it keep their positions.
    if (tagSize > 0 && tagSize <= mp3.size()) mp3.replace(0, tagSize, reinterpret_cast<const char*>(tag), tagSize);
  }
  lame_close(gf);
  return mp3;
}

}  // namespace pk::test
