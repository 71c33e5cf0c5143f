// Output choices that OpenAL reads once per process (its driver list), so each runs in a fresh
// child process: no sound card at all, and the wave writer that lets us hear what was mixed.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/audio/audio_test_util.h"
#include "tests/support/test_support.h"

using namespace pk;

namespace {

class OutputProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OutputProcessTest, NoSoundCardPlaysSilentlyAndSaysSoOnce) {
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-driver", 1);  // no backend can open: like a machine with no card
        LogCapture log;
        World world;
        AudioOptions o;
        o.output = AudioOptions::Output::Device;
        auto* audio = world.AddService(std::make_unique<Audio>(world, o));
        auto* s = world.CreateObject("Voice")->AddComponent<AudioSource>();
        s->clip = test::ClipOfSeconds("line", 0.5);
        s->Play();
        s->Play();
        for (int i = 0; i < 20; ++i) world.Frame(test::kFrameMicros);
        bool ok = !audio->hasDevice() && log.Count("No sound device") == 1 && s->isPlaying() &&
                  audio->plays().size() == 2;
        for (int i = 0; i < 20; ++i) world.Frame(test::kFrameMicros);
        ok = ok && !s->isPlaying();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OutputProcessTest, WaveOutputHoldsTheToneAtItsPitchAndVolume) {
  // The child process runs this test's body again from the top: it must write where we read.
  const char* inherited = std::getenv("PUFKIN_TEST_WAVE_FILE");
  std::optional<test::TempDir> dir;
  if (!inherited) dir.emplace();
  const std::string wave = inherited ? std::string(inherited) : *dir / "out.wav";
  setenv("PUFKIN_TEST_WAVE_FILE", wave.c_str(), 1);
  EXPECT_EXIT(
      {
        World world;
        AudioOptions o;
        o.output = AudioOptions::Output::Wave;
        o.waveFile = wave;
        auto audio = std::make_unique<Audio>(world, o);
        bool device = audio->hasDevice();
        world.AddService(std::move(audio));
        auto* s = world.CreateObject("Voice")->AddComponent<AudioSource>();
        s->clip = AudioClip::FromSamples("tone", test::Sine(400, 0.6, 44100, 1, 1.0f), 1, 44100);
        s->volume = 0.5f;
        s->pitch = 1.25f;
        s->Play();
        // The wave writer mixes in real time.
        for (int i = 0; i < 40; ++i) {
          std::this_thread::sleep_for(std::chrono::microseconds(test::kFrameMicros));
          world.Frame(test::kFrameMicros);
        }
        std::exit(device ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("PUFKIN_TEST_WAVE_FILE");

  SF_INFO info{};
  SNDFILE* f = sf_open(wave.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << "no wave file written";
  std::vector<float> pcm(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, pcm.data(), info.frames);
  sf_close(f);
  // Left channel: where it is loud, count rising zero crossings for the frequency.
  float peak = 0;
  size_t first = 0, last = 0;
  for (size_t i = 0; i < static_cast<size_t>(info.frames); ++i) {
    float v = pcm[i * static_cast<size_t>(info.channels)];
    if (std::fabs(v) > 0.05f) {
      if (!first) first = i;
      last = i;
    }
    peak = std::max(peak, std::fabs(v));
  }
  ASSERT_GT(last, first + 1000) << "the wave file is silent";
  int crossings = 0;
  for (size_t i = first + 1; i <= last; ++i) {
    float a = pcm[(i - 1) * static_cast<size_t>(info.channels)], b = pcm[i * static_cast<size_t>(info.channels)];
    if (a < 0 && b >= 0) ++crossings;
  }
  double seconds = static_cast<double>(last - first) / info.samplerate;
  EXPECT_NEAR(crossings / seconds, 400 * 1.25, 10);   // raised a quarter
  EXPECT_NEAR(seconds, 0.6 / 1.25, 0.03);             // and a quarter shorter
  // OpenAL pans a mono source to both sides of a stereo output (about -3 dB each).
  EXPECT_GT(peak, 0.25f);
  EXPECT_LT(peak, 0.55f);
}

}  // namespace
