#pragma once
// MP3s made in the test: a sine tone of a known length, encoded with libmp3lame.
#include <string>

namespace pk::test {

// `seconds` of a 440 Hz tone, mono. With `lameTag` the first frame is the encoder's tag, which
// gives the exact length (and the frame count a decoder can check a download against).
std::string ToneMp3(float seconds, int rate = 22050, bool lameTag = true);

}  // namespace pk::test
