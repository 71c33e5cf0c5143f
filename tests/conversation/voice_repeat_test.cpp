// Voice repeat: the record button takes the microphone into the looping clip and plays it back at
// the raised pitch while Pufkin's mouth moves for the speech's length. The microphone here is the
// file-backed one, fed a known tone, so what comes back can be measured.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator.h"
#include "engine/animation/clip_player.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/input.h"
#include "engine/ui/input_field.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_face.h"
#include "game/conversation/pitch_audio_source.h"
#include "game/sound/sound_manager.h"
#include "tests/audio/audio_test_util.h"
#include "tests/room/room_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin::test {
namespace {

constexpr int64_t kFrame = 1000000 / 60;
constexpr double kTone = 440;

class RepeatWorld : public RoomWorld {
 public:
  // `microphone`: with the file microphone (a tone of `seconds`), else no device at all.
  explicit RepeatWorld(bool microphone, pk::AudioOptions::Output output = pk::AudioOptions::Output::None,
                       const std::string& wave = "") {
    pk::AudioOptions o;
    o.output = output;
    o.waveFile = wave;
    if (microphone) {
      tone = dir / "tone.wav";
      EXPECT_TRUE(pk::test::WriteSoundFile(tone, pk::test::Sine(kTone, 12, 44100, 1, 0.6f), 1, 44100,
                                           SF_FORMAT_WAV | SF_FORMAT_FLOAT));
      o.microphoneFile = tone;
    } else {
      o.microphoneFile = dir / "no-such-microphone.wav";
    }
    audio = world.AddService(std::make_unique<pk::Audio>(world, o));
    pk::Object* s = world.CreateObject("SoundManager");
    sound = s->AddComponent<SoundManager>();
    sound->music = world.CreateObject("Music", s)->AddComponent<pk::AudioSource>();
    sound->voice = world.CreateObject("Voice", s)->AddComponent<pk::AudioSource>();
    sound->music.Get()->clip = pk::AudioClip::FromSamples("song", std::vector<float>(44100 * 60, 0.1f), 1, 44100);
    sound->music.Get()->Play();
    dialog = AddDialog();

    pk::Object* pufkin = world.CreateObject("Pufkin");
    pufkin->AddComponent<PufkinAnimation>();
    face = pufkin->AddComponent<PufkinFace>();
    auto* mouth = pufkin->AddComponent<pk::ClipPlayer>();
    face->mouthAnimation = mouth;
    face->talkingClip = std::make_shared<pk::AnimationClip>("talk", 0.3f, true);
    face->shutUpClip = std::make_shared<pk::AnimationClip>("shut", 0.1f, false);
    mouth->clip = face->shutUpClip;

    pk::Object* button = world.CreateObject("RecordButton");
    player = button->AddComponent<pk::AudioSource>();
    player->pitch = PitchAudioSource::kPitch;
    repeat = button->AddComponent<PitchAudioSource>();
    Frames(1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
  void Seconds(double s) { Frames(static_cast<int>(std::lround(s * 60))); }

  pk::test::TempDir dir;
  std::string tone;
  pk::Audio* audio = nullptr;
  SoundManager* sound = nullptr;
  WindowDialog* dialog = nullptr;
  PufkinFace* face = nullptr;
  pk::AudioSource* player = nullptr;
  PitchAudioSource* repeat = nullptr;
};

// Rising zero crossings per second over the loud part of a sample run.
double Frequency(const std::vector<float>& pcm, size_t stride, int rate, double* loudSeconds = nullptr) {
  size_t first = 0, last = 0;
  for (size_t i = 0; i < pcm.size() / stride; ++i)
    if (std::fabs(pcm[i * stride]) > 0.05f) {
      if (!first) first = i;
      last = i;
    }
  int crossings = 0;
  for (size_t i = first + 1; i <= last; ++i)
    if (pcm[(i - 1) * stride] < 0 && pcm[i * stride] >= 0) ++crossings;
  const double seconds = static_cast<double>(last - first) / rate;
  if (loudSeconds) *loudSeconds = seconds;
  return seconds > 0 ? crossings / seconds : 0;
}

TEST(VoiceRepeat, ThreeSecondsComeBackRaisedWhileTheMouthMovesForTwoPointFour) {
  RepeatWorld w(true);
  w.repeat->_Rec_();
  EXPECT_TRUE(w.repeat->isRecording());
  EXPECT_TRUE(w.sound->music.Get()->isPaused());
  w.Seconds(3);
  EXPECT_NEAR(w.repeat->length, 3.0f, 0.02f);
  w.repeat->_Rec_();
  EXPECT_FALSE(w.repeat->isRecording());
  ASSERT_TRUE(w.player->clip);
  // The whole 6-second looping clip plays at the raised pitch; it holds the tone it recorded.
  EXPECT_EQ(w.player->clip->samples(), 6 * 44100);
  EXPECT_TRUE(w.player->isPlaying());
  EXPECT_FLOAT_EQ(w.player->pitch, 1.25f);
  EXPECT_NEAR(Frequency(w.player->clip->data(), 1, 44100), kTone, 5);
  EXPECT_TRUE(w.face->talking());
  w.Seconds(2.3);
  EXPECT_TRUE(w.face->talking());
  w.Seconds(0.2);
  EXPECT_FALSE(w.face->talking());  // 3 s x 0.8: the speech part of the clip at pitch 1.25
  EXPECT_TRUE(w.player->isPlaying());  // the silent rest of the clip still runs
  w.Seconds(0.6);
  EXPECT_FALSE(w.sound->music.Get()->isPaused());  // the music is back after the recording's length
}

TEST(VoiceRepeat, TheTimeLimitTheKeyAndClosingTheScreen) {
  {
    RepeatWorld w(true);
    w.repeat->_Rec_();
    w.Seconds(10);
    EXPECT_TRUE(w.repeat->isRecording());
    w.Frames(2);
    EXPECT_FALSE(w.repeat->isRecording());  // ended in the first frame past 10 s, and played
    EXPECT_TRUE(w.player->isPlaying());
  }
  {
    RepeatWorld w(true);
    w.world.input().PushKey(pk::Key::R, true);
    w.Frames(1);
    EXPECT_TRUE(w.repeat->isRecording());
    w.Seconds(1);
    w.world.input().PushKey(pk::Key::R, false);
    w.Frames(1);
    EXPECT_FALSE(w.repeat->isRecording());
    EXPECT_TRUE(w.player->isPlaying());
  }
  {
    RepeatWorld w(true);
    auto* field = w.world.CreateObject("Field")->AddComponent<pk::InputField>();
    w.repeat->typingField = field;
    field->ActivateInputField();
    w.world.input().PushKey(pk::Key::R, true);
    w.Frames(1);
    EXPECT_FALSE(w.repeat->isRecording());  // R is a letter while typing
  }
  {
    RepeatWorld w(true);
    w.repeat->_Rec_();
    w.Seconds(1);
    w.repeat->object().SetActive(false);
    EXPECT_FALSE(w.audio->microphone().IsRecording(""));
    EXPECT_FALSE(w.player->isPlaying());
    EXPECT_FALSE(w.face->talking());
  }
}

TEST(VoiceRepeat, WithoutAMicrophoneTheButtonSaysSoAndTheGameGoesOn) {
  RepeatWorld w(false);
  ASSERT_TRUE(w.audio->microphone().devices().empty());
  w.repeat->_Rec_();
  EXPECT_FALSE(w.repeat->isRecording());
  EXPECT_TRUE(RoomWorld::IsOpen(*w.dialog));
  EXPECT_EQ(RoomWorld::DialogText(*w.dialog), PitchAudioSource::kNoMicrophone);
  EXPECT_FALSE(w.sound->music.Get()->isPaused());
}

// What is heard: the mixed output written by OpenAL's wave writer. It mixes in real time, so this
// runs in a child process, and a starved mixer drops sound on a busy machine: it runs only when
// asked for (PUFKIN_LISTEN=1), on an idle one.
TEST(VoiceRepeat, TheToneIsHeardAQuarterHigher) {
  if (!std::getenv("PUFKIN_LISTEN")) GTEST_SKIP() << "real-time mixing: run with PUFKIN_LISTEN=1 on an idle machine";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* inherited = std::getenv("PUFKIN_TEST_REPEAT_WAVE");
  std::optional<pk::test::TempDir> out;
  if (!inherited) out.emplace();
  const std::string wave = inherited ? std::string(inherited) : *out / "heard.wav";
  setenv("PUFKIN_TEST_REPEAT_WAVE", wave.c_str(), 1);
  EXPECT_EXIT(
      {
        RepeatWorld w(true, pk::AudioOptions::Output::Wave, wave);
        w.sound->music.Get()->Stop();
        w.sound->music.Get()->clip.reset();
        // Frames pass the real time that went by, as the game's loop does.
        auto last = std::chrono::steady_clock::now();
        auto realFrame = [&] {
          std::this_thread::sleep_for(std::chrono::microseconds(kFrame));
          const auto now = std::chrono::steady_clock::now();
          w.world.Frame(std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
          last = now;
        };
        w.repeat->_Rec_();
        while (w.repeat->length < 1.0f) realFrame();
        w.repeat->_Rec_();
        for (int i = 0; i < 45; ++i) realFrame();  // 0.75 s of the playback
        std::exit(w.audio->hasDevice() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("PUFKIN_TEST_REPEAT_WAVE");
  SF_INFO info{};
  SNDFILE* f = sf_open(wave.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << "no wave file written";
  std::vector<float> pcm(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, pcm.data(), info.frames);
  sf_close(f);
  double loud = 0;
  const double heard = Frequency(pcm, static_cast<size_t>(info.channels), info.samplerate, &loud);
  ASSERT_GT(loud, 0.3) << "the playback was not heard";
  std::printf("[ heard    ] %.1f Hz (recorded %.0f Hz, pitch %.2f)\n", heard, kTone, PitchAudioSource::kPitch);
  EXPECT_NEAR(heard, kTone * 1.25, 8);
}

}  // namespace
}  // namespace pufkin::test
