// Sources on OpenAL's null output: what plays, for how long, with what volume and pitch. Audio
// runs in real time, so the game's time scale does not touch it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/audio/audio_test_util.h"
#include "tests/support/test_support.h"

using namespace pk;

namespace {

// Plays clips through an engine world and checks what sources and one-shot effects report: playing
// state, clip position, the play log and the state dump. Each test builds an AudioWorld, which
// registers the audio service, hands out sources on new objects and steps frames, so the position
// of a sound moves on as Run passes frame time in. Sounds are mostly made in memory; the file,
// streaming and search tests write real sound files to a temporary folder first. Checks made
// straight after a call, with no Run between, show that the call takes effect at once.
AudioOptions NullOutput() {
  AudioOptions o;
  o.output = AudioOptions::Output::Null;
  return o;
}

// The world owns the audio service; `audio` is a plain pointer into it and is good only while
// `world` lives.
struct AudioWorld {
  World world;
  Audio* audio;
  explicit AudioWorld(AudioOptions o = NullOutput()) {
    audio = world.AddService(std::make_unique<Audio>(world, std::move(o)));
    world.Frame(0);
  }
  AudioSource* Source(const char* name, Object* parent = nullptr) {
    return world.CreateObject(name, parent)->AddComponent<AudioSource>();
  }
  // Frames of 1/60 s until `seconds` of real time have passed.
  void Run(double seconds) {
    // Counts whole frames, so it passes at least `seconds` and overshoots by less than one frame.
    // The tolerances in the tests leave room for that.
    for (int64_t us = 0; us < SecondsToMicros(seconds); us += test::kFrameMicros) world.Frame(test::kFrameMicros);
  }
};

TEST(AudioSource, NullOutputOpensADevice) {
  AudioWorld w;
  EXPECT_TRUE(w.audio->hasDevice());
}

// `heardSeconds` must equal `clipSeconds` divided by `pitch`: a 6 s clip at pitch 1.25 is heard
// for 4.8 s.
struct LengthCase {
  const char* name;
  double clipSeconds;
  float pitch;
  double heardSeconds;
};

class SourceLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SourceLengthTest, PlaysForTheClipLengthOverThePitch) {
  const LengthCase& c = GetParam();
  AudioWorld w;
  auto* s = w.Source("Voice");
  s->clip = test::ClipOfSeconds("line", c.clipSeconds);
  s->pitch = c.pitch;
  s->Play();
  // Stops 0.05 s short of the end, to see the source still playing just before it should finish.
  w.Run(c.heardSeconds - 0.05);
  EXPECT_TRUE(s->isPlaying());
  // time() is a position in the clip, not time listened, so it advances at the pitch. For the
  // raised case 4.75 s of listening gives 4.75 * 1.25 = 5.9375 s. The tolerance is scaled by the
  // pitch too.
  EXPECT_NEAR(s->time(), (c.heardSeconds - 0.05) * c.pitch, 0.03 * c.pitch);
  // From 0.05 s before the end to about 0.05 s after it. A source that ran out by itself goes back
  // to position 0.
  w.Run(0.1);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pitches, SourceLengthTest,
                         ::testing::Values(LengthCase{"normal", 1.0, 1.0f, 1.0}, LengthCase{"raised", 6.0, 1.25f, 4.8},
                                           LengthCase{"lowered", 0.5, 0.5f, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioSource, KeepsPlayingWhileTheGameIsPaused) {
  AudioWorld w;
  auto* s = w.Source("Voice");
  s->clip = test::ClipOfSeconds("line", 0.5);
  s->Play();
  w.world.SetTimeScale(0);  // a dialog is open
  w.Run(0.6);
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSource, LoopsPauseResumeAndStop) {
  AudioWorld w;
  auto* s = w.Source("Music");
  s->clip = test::ClipOfSeconds("song", 1.0);
  s->loop = true;
  s->Play();
  w.Run(2.5);
  EXPECT_TRUE(s->isPlaying());
  // 2.5 s into a looping 1 s clip is half a second into the third round. The 0.04 s of slack is a
  // little over two frames.
  EXPECT_NEAR(s->time(), 0.5, 0.04);

  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(s->isPaused());
  // Read after Pause, so the exact comparison below shows that a second of frames does not move a
  // paused source at all.
  const float at = s->time();
  w.Run(1.0);
  EXPECT_FLOAT_EQ(s->time(), at);

  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  w.Run(0.2);
  EXPECT_NEAR(s->time(), at + 0.2, 0.04);

  // Play on a source that is already playing rewinds it; it does not carry on from where it was.
  s->Play();  // from the start again
  EXPECT_FLOAT_EQ(s->time(), 0);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FALSE(s->isPaused());
  s->UnPause();  // nothing to resume
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSource, RecordsEachPlayWithClipVolumePitchAndChannel) {
  AudioWorld w;
  Object* manager = w.world.CreateObject("SoundManager");
  // Created under a parent so that the recorded channel shows the whole object path and not just
  // the object's own name.
  auto* voice = w.Source("Voice", manager);
  voice->clip = test::ClipOfSeconds("hello", 0.3);
  voice->volume = 0.25f;
  voice->pitch = 1.25f;
  voice->Play();
  w.audio->PlayEffect(test::ClipOfSeconds("boom", 0.2), 0.8f, 0.9f);

  // No frame has run since the two calls: a play is recorded when it is asked for, in call order.
  ASSERT_EQ(w.audio->plays().size(), 2u);
  const PlayRecord& a = w.audio->plays()[0];
  EXPECT_EQ(a.clip, "hello");
  EXPECT_FLOAT_EQ(a.volume, 0.25f);
  EXPECT_FLOAT_EQ(a.pitch, 1.25f);
  EXPECT_EQ(a.channel, "SoundManager/Voice");
  const PlayRecord& b = w.audio->plays()[1];
  EXPECT_EQ(b.clip, "boom");
  EXPECT_FLOAT_EQ(b.volume, 0.8f);
  EXPECT_EQ(b.channel, "effect");

  nlohmann::json dump;
  w.world.Dump(dump);
  ASSERT_TRUE(dump.contains("audio"));
  // Only the source is listed as playing. The effect has just started as well, but it shows up in
  // the play log and not here.
  EXPECT_EQ(dump["audio"]["playing"].size(), 1u);
  EXPECT_EQ(dump["audio"]["playing"][0]["channel"], "SoundManager/Voice");
}

TEST(AudioSource, ThePlayLogKeepsTheLastPlaysOldestFirst) {
  AudioWorld w;
  // A path longer than a slot's first room, then short ones written over it.
  Object* deep = w.world.CreateObject("AVeryLongSoundManagerName");
  for (int i = 0; i < 3; ++i) deep = w.world.CreateObject("NestedChannelNumber" + std::to_string(i), deep);
  auto* source = w.Source("Voice", deep);
  source->clip = test::ClipOfSeconds("hello", 0.1);
  source->Play();
  EXPECT_EQ(w.audio->plays().back().channel, deep->Path() + "/Voice");
  // With the "hello" play before them, these effects make kMaxPlayRecords + 8 plays. The log drops
  // the eight oldest, "hello" and e0 to e6, so its front must be e7.
  const size_t n = Audio::kMaxPlayRecords + 7;
  for (size_t i = 0; i < n; ++i)
    w.audio->PlayEffect(test::ClipOfSeconds("e" + std::to_string(i), 0.01), 1, 1);
  const PlayLog& log = w.audio->plays();
  ASSERT_EQ(log.size(), Audio::kMaxPlayRecords);
  EXPECT_EQ(log.front().clip, "e" + std::to_string(n - Audio::kMaxPlayRecords));
  EXPECT_EQ(log.back().clip, "e" + std::to_string(n - 1));
  EXPECT_EQ(log.back().channel, "effect");
  // Walks the log by iterator from the oldest kept play. Ending at `n` proves that the iteration
  // gives each kept record once and stops after the newest.
  size_t i = n - Audio::kMaxPlayRecords;
  for (const PlayRecord& r : log) EXPECT_EQ(r.clip, "e" + std::to_string(i++));
  EXPECT_EQ(i, n);
  w.audio->ClearPlays();
  EXPECT_TRUE(w.audio->plays().empty());
}

TEST(AudioSource, EffectsFreeThemselvesWhenTheirClipEnds) {
  AudioWorld w;
  w.audio->PlayEffect(test::ClipOfSeconds("a", 0.2));
  w.audio->PlayEffect(test::ClipOfSeconds("b", 0.5));
  EXPECT_EQ(w.audio->effectCount(), 2u);
  // 0.3 s is past the 0.2 s clip but not the 0.5 s one; the second Run brings the total to 0.6 s,
  // past both.
  w.Run(0.3);
  EXPECT_EQ(w.audio->effectCount(), 1u);
  w.Run(0.3);
  EXPECT_EQ(w.audio->effectCount(), 0u);
}

TEST(AudioSource, DisablingOrDestroyingTheObjectStopsIt) {
  AudioWorld w;
  auto* s = w.Source("Voice");
  s->clip = test::ClipOfSeconds("line", 2);
  s->Play();
  // Deactivating stops the source at once, without waiting for a frame. The second Play below
  // gives the destroy check a sounding source to work on.
  s->object().SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  s->object().SetActive(true);
  s->Play();
  // `s` must not be used after this, so the last check asks the audio service instead of the
  // source.
  w.world.Destroy(&s->object());
  w.Run(0.1);
  EXPECT_TRUE(w.audio->PlayingSources().empty());
}

// Once the device has an effect's samples, the clip lets go of its own decoded copy; asking for
// the samples again reads the file again, the same samples as before.
TEST(AudioSource, PlayedEffectsKeepNoSecondCopyYetReadTheSame) {
  test::TempDir dir;
  const std::string path = dir / "tap.ogg";
  ASSERT_TRUE(test::WriteSoundFile(path, test::Sine(440, 0.3, 44100, 1), 1, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
  AudioWorld w;
  auto clip = AudioClip::Load(path);
  ASSERT_TRUE(clip);
  // A copy, not a reference, because the clip is about to drop its own samples. It is also the
  // right thing to compare with: Vorbis is lossy, so the decoded samples differ from the sine that
  // was written.
  const std::vector<float> first = clip->data();
  ASSERT_FALSE(first.empty());
  w.audio->PlayEffect(clip);
  EXPECT_FALSE(clip->decodedInMemory());
  w.Run(0.1);
  w.audio->PlayEffect(clip);  // the device's copy serves again: nothing decoded
  EXPECT_FALSE(clip->decodedInMemory());
  // data() decodes the file again, so it has to come after the decodedInMemory checks. With one
  // channel the sample count equals the number of floats.
  EXPECT_EQ(clip->data(), first);
  EXPECT_EQ(clip->samples(), static_cast<int64_t>(first.size()));
  // A clip made in memory has no file to read again: it keeps its samples.
  auto made = test::ClipOfSeconds("made", 0.2);
  w.audio->PlayEffect(made);
  EXPECT_TRUE(made->decodedInMemory());
}

TEST(AudioSource, StreamedMusicPlaysLoopsAndSeeks) {
  test::TempDir dir;
  const std::string path = dir / "song.ogg";
  ASSERT_TRUE(test::WriteSoundFile(path, test::Sine(330, 1.5, 44100, 2), 2, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
  AudioWorld w;
  auto* s = w.Source("Music");
  s->clip = AudioClip::Load(path, AudioLoad::Stream);
  ASSERT_TRUE(s->clip && s->clip->streamed());
  s->loop = true;
  s->Play();
  w.Run(2.0);
  EXPECT_TRUE(s->isPlaying());
  // 2.0 s into a looping 1.5 s song is 0.5 s into the second round.
  EXPECT_NEAR(s->time(), 0.5, 0.04);
  s->SetTime(1.2f);
  EXPECT_NEAR(s->time(), 1.2, 1e-3);
  // From 1.2 s there is 0.3 s of song left. With looping turned off during play, 0.4 s is enough
  // to reach the end and stop.
  s->loop = false;
  w.Run(0.4);
  EXPECT_FALSE(s->isPlaying());
}

TEST(AudioSource, ALoopingSongWhoseFileLostItsSoundDoesNotHang) {
  // Streamed clips read their file while playing; here it is cut to its header after loading.
  test::TempDir dir;
  const std::string path = dir / "song.wav";
  ASSERT_TRUE(test::WriteSoundFile(path, test::Sine(330, 1.0, 22050), 1, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  AudioWorld w;
  auto* s = w.Source("Music");
  s->clip = AudioClip::Load(path, AudioLoad::Stream);
  ASSERT_TRUE(s->clip && s->clip->streamed());
  // Same path and format but no samples, so each rewind of the loop finds nothing to read. A
  // refill that insisted on getting data would never return, and then neither would the Run below.
  ASSERT_TRUE(test::WriteSoundFile(path, {}, 1, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  s->loop = true;
  s->Play();
  w.Run(0.2);
  EXPECT_TRUE(s->isPlaying());  // silent, but the game goes on
}

TEST(AudioSource, ClipsLoadByNameFromTheSearchDirsOnce) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "sounds");
  ASSERT_TRUE(test::WriteSoundFile(dir / "sounds/click.wav", test::Sine(1000, 0.1, 44100), 1, 44100,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  AudioWorld w;
  w.audio->AddSearchDir(dir.path());
  // The name is relative to a search folder and has no extension, while the clip's own name is
  // just the last part, "click". Asking again gives the same clip object.
  auto a = w.audio->LoadClip("sounds/click");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "click");
  EXPECT_EQ(w.audio->LoadClip("sounds/click"), a);
  // Captures from here on, so it counts the two failed lookups alone. The miss is remembered: the
  // second one returns null again but logs nothing new.
  LogCapture log;
  EXPECT_EQ(w.audio->LoadClip("sounds/nothing"), nullptr);
  EXPECT_EQ(w.audio->LoadClip("sounds/nothing"), nullptr);
  EXPECT_EQ(log.Count("Sound not found"), 1);
  EXPECT_EQ(w.audio->LoadClip("../sounds/click"), nullptr);
}

// With no device at all, playing state and position still follow the frames passed in: a 0.5 s
// clip is playing at 0.4 s and finished by 0.6 s.
TEST(AudioSource, WithoutOutputEverythingIsTrackedTheSame) {
  AudioOptions o;
  o.output = AudioOptions::Output::None;
  AudioWorld w(o);
  EXPECT_FALSE(w.audio->hasDevice());
  auto* s = w.Source("Voice");
  s->clip = test::ClipOfSeconds("line", 0.5);
  s->Play();
  w.Run(0.4);
  EXPECT_TRUE(s->isPlaying());
  w.Run(0.2);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(w.audio->plays().size(), 1u);
}

}  // namespace
