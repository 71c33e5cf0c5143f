// The microphone: recording into a fixed-length clip from the file-backed microphone (paced by the
// frames' real time, so it is exact), and the real SDL capture path fed by SDL's disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/audio/audio_test_util.h"
#include "tests/support/test_support.h"

using namespace pk;

namespace {

constexpr int kRate = 8000;

// Sample i of the speech is i / 100000: every sample says when it was spoken.
std::vector<float> Ramp(double seconds) {
  std::vector<float> v(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) / 100000.f;
  return v;
}

struct MicWorld {
  test::TempDir dir;
  World world;
  Audio* audio;
  explicit MicWorld(double speechSeconds) {
    const std::string file = dir / "speech.wav";
    EXPECT_TRUE(test::WriteSoundFile(file, Ramp(speechSeconds), 1, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    o.microphoneFile = file;
    audio = world.AddService(std::make_unique<Audio>(world, o));
  }
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(test::kFrameMicros);
  }
};

TEST(Microphone, ListsTheFileMicrophone) {
  MicWorld w(1);
  ASSERT_EQ(w.audio->microphone().devices().size(), 1u);
  EXPECT_EQ(w.audio->microphone().devices()[0], "File microphone: speech.wav");
}

TEST(Microphone, ALoopingClipWrapsAndOverwritesItsStart) {
  MicWorld w(8.0);
  Microphone& mic = w.audio->microphone();
  AudioClipPtr clip = mic.Start("", true, 6, kRate);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->samples(), 6 * kRate);
  EXPECT_FLOAT_EQ(clip->length(), 6.f);
  EXPECT_TRUE(mic.IsRecording(""));

  w.RunFrames(240);  // 4 s
  EXPECT_NEAR(mic.GetPosition(""), 4 * kRate, 2);
  w.RunFrames(240);  // 8 s in all: the last 2 s went over the first 2 s
  const int64_t pos = mic.GetPosition("");
  EXPECT_NEAR(pos, 2 * kRate, 2);
  EXPECT_TRUE(mic.IsRecording(mic.devices()[0]));

  const auto& d = clip->data();
  const int64_t total = 6 * kRate;
  for (int64_t k = 0; k < total; ++k) {
    // Before the write position: the newest lap (spoken 6 s later); after it: the first lap.
    const int64_t spoken = k < pos ? k + total : k;
    const float expected = spoken < 8 * kRate ? static_cast<float>(spoken) / 100000.f : 0.f;  // quiet after the speech
    ASSERT_FLOAT_EQ(d[static_cast<size_t>(k)], expected) << "at frame " << k;
  }
  mic.End("");
  EXPECT_FALSE(mic.IsRecording(""));
  EXPECT_EQ(mic.GetPosition(""), 0);
  // The recording stays with its owner after the end.
  EXPECT_FLOAT_EQ(d[100], static_cast<float>(100 + total) / 100000.f);
}

TEST(Microphone, AOneShotClipStopsWhenFullAndSilenceFollowsTheSpeech) {
  MicWorld w(1.0);
  Microphone& mic = w.audio->microphone();
  AudioClipPtr clip = mic.Start("", false, 2, kRate);
  ASSERT_NE(clip, nullptr);
  w.RunFrames(150);  // 2.5 s
  EXPECT_FALSE(mic.IsRecording(""));
  const auto& d = clip->data();
  EXPECT_FLOAT_EQ(d[kRate - 1], static_cast<float>(kRate - 1) / 100000.f);
  EXPECT_FLOAT_EQ(d[kRate + 10], 0.f);
}

TEST(Microphone, NoMicrophoneGivesNoClipAndOneLogLine) {
  test::TempDir dir;
  World world;
  AudioOptions o;
  o.output = AudioOptions::Output::None;
  o.microphoneFile = dir / "absent.wav";
  auto* audio = world.AddService(std::make_unique<Audio>(world, o));
  LogCapture log;
  EXPECT_TRUE(audio->microphone().devices().empty());
  EXPECT_EQ(audio->microphone().Start("", true, 6, 44100), nullptr);
  EXPECT_EQ(audio->microphone().Start("", true, 6, 44100), nullptr);
  EXPECT_FALSE(audio->microphone().IsRecording(""));
  EXPECT_EQ(log.Count("No microphone"), 1);
}

TEST(Microphone, WrongDeviceOrShapeIsRefused) {
  MicWorld w(1.0);
  LogCapture log;
  EXPECT_EQ(w.audio->microphone().Start("Some other mic", true, 6, kRate), nullptr);
  EXPECT_EQ(w.audio->microphone().Start("", true, 0, kRate), nullptr);
  EXPECT_EQ(w.audio->microphone().Start("", true, 6, 0), nullptr);
  // Lengths whose sample count does not fit in an int.
  EXPECT_EQ(w.audio->microphone().Start("", true, 100000, 48000), nullptr);
  EXPECT_EQ(w.audio->microphone().Start("", true, 2147483647, 2147483647), nullptr);
  EXPECT_FALSE(w.audio->microphone().IsRecording(""));
}

// SDL's own capture path, fed from a raw file by its disk driver (real time, in a child process
// because SDL picks its audio driver once).
TEST(Microphone, SdlCaptureRecordsWhatTheDiskDriverHears) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this body again: it reads the file the parent wrote.
  const char* inherited = std::getenv("PUFKIN_TEST_MIC_RAW");
  std::optional<test::TempDir> dir;
  if (!inherited) dir.emplace();
  const std::string raw = inherited ? std::string(inherited) : *dir / "in.raw";
  setenv("PUFKIN_TEST_MIC_RAW", raw.c_str(), 1);
  if (!inherited) {
    auto ramp = Ramp(0.5);
    for (auto& v : ramp) v += 0.1f;  // above SDL's silence
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()),
                                               static_cast<std::streamsize>(ramp.size() * sizeof(float)));
  }
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
        World world;
        AudioOptions o;
        o.output = AudioOptions::Output::None;
        auto* audio = world.AddService(std::make_unique<Audio>(world, o));
        Microphone& mic = audio->microphone();
        if (mic.devices().empty()) std::exit(2);
        AudioClipPtr clip = mic.Start("", true, 6, kRate);
        if (!clip) std::exit(3);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mic.GetPosition("") < kRate / 2 && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          world.Frame(10000);
        }
        if (mic.GetPosition("") < kRate / 2) std::exit(4);
        // SDL's capture format is ours (F32 mono at 8 kHz): samples match the file exactly.
        for (int k = 0; k < kRate / 2; k += 97)
          if (std::fabs(clip->data()[static_cast<size_t>(k)] - (0.1f + static_cast<float>(k) / 100000.f)) > 1e-6f)
            std::exit(5);
        mic.End("");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("PUFKIN_TEST_MIC_RAW");
}

}  // namespace
