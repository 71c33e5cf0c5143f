// The game's sound: effects on throw-away copies, Pufkin's voice channel that never interrupts,
// the two switches, and the jukebox. Checked on what the audio service says was played.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/state/save_manager.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "tests/audio/audio_test_util.h"

using namespace pk;
using pufkin::MusicPlayer;
using pufkin::SoundManager;

namespace {

// Checks effects, the voice channel, the switches and the jukebox through the audio service's play
// records and the state of the channels. A test sets switches in the store, builds a manager,
// calls it and steps the clock with Run(). The parameterised fixtures repeat this for different
// stored values, and the music player's fixture adds a player that works on the manager's own
// music channel. The store reaches the game through SaveManager's static setter, so it is set
// before each test and cleared after it. Building a manager empties the play records, so the
// counts belong to the test's own calls.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = world.AddService(std::make_unique<KeyValueStore>(""));
    pufkin::SaveManager::SetStore(store);
    AudioOptions o;
    o.output = AudioOptions::Output::Null;
    audio = world.AddService(std::make_unique<Audio>(world, o));
  }

  // The sound manager as a scene builds it: its two channels, the template and the three clips.
  SoundManager* MakeManager(const char* name = "SoundManager") {
    // Built inactive, so the channels and clips are all in place when the manager wakes and
    // playOnAwake starts the room tune with its clip set.
    Object* root = world.CreateObject(name);
    root->SetActive(false);
    auto* sm = root->AddComponent<SoundManager>();
    auto* m = world.CreateObject("Music", root)->AddComponent<AudioSource>();
    m->clip = test::ClipOfSeconds("roomTune", 30);
    m->loop = true;
    m->playOnAwake = true;
    sm->music = m;
    sm->voice = world.CreateObject("Voice", root)->AddComponent<AudioSource>();
    sm->clickSound = test::ClipOfSeconds("click", 0.1);
    sm->coinSound = test::ClipOfSeconds("coin", 0.5);
    sm->congratSound = test::ClipOfSeconds("congrat", 2);
    root->SetActive(true);
    world.Frame(0);  // first frame: the switches apply
    // Forgets whatever was played while building, such as the room tune, so that record 0 is the
    // test's first sound.
    audio->ClearPlays();
    return sm;
  }

  void Run(double seconds) {
    // Steps until the time asked for is reached, so a run is rounded up to whole frames and may
    // overshoot by less than one; 0 seconds runs none.
    for (int64_t us = 0; us < SecondsToMicros(seconds); us += test::kFrameMicros) world.Frame(test::kFrameMicros);
  }

  // The world, and the store with it, goes away with the fixture, while SaveManager's static
  // pointer would stay: it is cleared first.
  void TearDown() override { pufkin::SaveManager::SetStore(nullptr); }

  // A copy, so records can be read by index and a later sound does not change what the caller
  // holds.
  std::vector<PlayRecord> Plays() const { return {audio->plays().begin(), audio->plays().end()}; }

  World world;
  KeyValueStore* store = nullptr;
  Audio* audio = nullptr;
};

// --- effects

struct SwitchCase {
  const char* name;
  std::optional<int> stored;  // "soundsOn": absent, or this value
  bool plays;
};

class PlayClipSwitchTest : public SoundTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PlayClipSwitchTest, PlaysOnlyWhileSoundsAreOn) {
  const SwitchCase& c = GetParam();
  // An absent value leaves the key unwritten, which tests the default and not a stored one.
  if (c.stored) store->SetInt("soundsOn", *c.stored);
  SoundManager* sm = MakeManager();
  // Counted after building, so whatever the manager already has under it drops out and only the
  // effect's copy is measured.
  const size_t children = sm->object().childCount();
  auto slap = test::ClipOfSeconds("slap", 0.4);
  sm->PlayClip(slap, 0.7f, 1.3f);
  if (!c.plays) {
    EXPECT_EQ(sm->object().childCount(), children);
    EXPECT_TRUE(audio->plays().empty());
    return;
  }
  ASSERT_EQ(sm->object().childCount(), children + 1);
  // The copy is named after its clip, which is also why the channel below reads SoundManager/slap.
  Object* copy = sm->object().FindChild("slap");
  ASSERT_NE(copy, nullptr);
  auto* src = copy->GetComponent<AudioSource>();
  ASSERT_NE(src, nullptr);
  EXPECT_TRUE(src->isPlaying());
  ASSERT_EQ(Plays().size(), 1u);
  EXPECT_EQ(Plays()[0].clip, "slap");
  EXPECT_FLOAT_EQ(Plays()[0].volume, 0.7f);
  EXPECT_FLOAT_EQ(Plays()[0].pitch, 1.3f);
  EXPECT_EQ(Plays()[0].channel, "SoundManager/slap");
}

// Sounds are on when the key is absent or 1. The value 2 is off, so a plain test for non-zero
// would break the last case.
INSTANTIATE_TEST_SUITE_P(Switch, PlayClipSwitchTest,
                         ::testing::Values(SwitchCase{"absent", std::nullopt, true}, SwitchCase{"on", 1, true},
                                           SwitchCase{"off", 0, false}, SwitchCase{"two_is_off", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, EffectCopiesOverlapAndGoOneSecondAfterTheirClip) {
  SoundManager* sm = MakeManager();
  auto clip = test::ClipOfSeconds("hrr", 0.5);
  sm->PlayClip(clip, 1, 1);
  sm->PlayClip(clip, 1, 1);
  EXPECT_EQ(audio->PlayingSources().size(), 3u);  // the room tune and both copies
  // A copy lives for its clip plus one second, here 0.5 + 1 = 1.5 s: still there at 1.4 s, gone
  // from its place at 1.6 s.
  Run(1.4);
  EXPECT_NE(sm->object().FindChild("hrr"), nullptr);
  Run(0.2);
  EXPECT_EQ(sm->object().FindChild("hrr"), nullptr);
  // The next effects take the copies put away, under their own names.
  Object* spare = sm->object().FindChild("Spare");
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->childCount(), 2u);
  const size_t children = sm->object().childCount();
  sm->PlayClip(test::ClipOfSeconds("slap", 0.3), 1, 1);
  EXPECT_EQ(spare->childCount(), 1u);
  Object* slap = sm->object().FindChild("slap");
  ASSERT_NE(slap, nullptr);
  EXPECT_TRUE(slap->GetComponent<AudioSource>()->isPlaying());
  // The reused copy moves from Spare to the manager itself, so the manager gains a child while
  // Spare goes from 2 to 1.
  EXPECT_EQ(sm->object().childCount(), children + 1);
  EXPECT_EQ(Plays().back().channel, "SoundManager/slap");
}

TEST_F(SoundTest, ClickAndCoinUseTheirClipsAndVolumes) {
  SoundManager* sm = MakeManager();
  sm->Click();
  sm->Coin();
  sm->PlayClip(nullptr, 1, 1);  // an empty designer slot
  // Three calls but two records: the null clip is skipped without a sound.
  ASSERT_EQ(Plays().size(), 2u);
  EXPECT_EQ(Plays()[0].clip, "click");
  EXPECT_FLOAT_EQ(Plays()[0].volume, 0.4f);
  EXPECT_EQ(Plays()[1].clip, "coin");
  EXPECT_FLOAT_EQ(Plays()[1].volume, 1.f);
}

// --- the voice channel

TEST_F(SoundTest, SayNeverInterruptsTheCurrentLine) {
  SoundManager* sm = MakeManager();
  auto first = test::ClipOfSeconds("hello", 1.0), second = test::ClipOfSeconds("bye", 1.0);
  sm->Say(first);
  Run(0.5);
  // Both asks come 0.5 s into a 1 s line and are dropped, not queued, even the one for the same
  // clip. At 1.1 s the second line has to be asked for again.
  sm->Say(second);
  sm->Say(first);
  ASSERT_EQ(Plays().size(), 1u);
  EXPECT_EQ(Plays()[0].channel, "SoundManager/Voice");
  EXPECT_EQ(sm->voice->clip, first);
  Run(0.6);
  sm->Say(second);
  ASSERT_EQ(Plays().size(), 2u);
  EXPECT_EQ(Plays()[1].clip, "bye");
  sm->Say(nullptr);
  EXPECT_EQ(Plays().size(), 2u);
}

TEST_F(SoundTest, WithSoundsOffSayStillHoldsTheVoiceChannelForTheClipsLength) {
  // Stored before the manager is built, so its first frame already mutes the voice without a call
  // to UpdateStates().
  store->SetInt("soundsOn", 0);
  SoundManager* sm = MakeManager();
  EXPECT_FLOAT_EQ(sm->voice->volume, 0.f);
  // A muted line is still played, at volume 0, and so keeps its length: at 0.9 s of 1 s the next
  // is refused, at 1.1 s it is taken.
  sm->Say(test::ClipOfSeconds("hello", 1.0));
  ASSERT_EQ(Plays().size(), 1u);
  EXPECT_FLOAT_EQ(Plays()[0].volume, 0.f);  // silent...
  Run(0.9);
  sm->Say(test::ClipOfSeconds("bye", 1.0));
  EXPECT_EQ(Plays().size(), 1u);            // ...but the channel is busy
  Run(0.2);
  sm->Say(test::ClipOfSeconds("bye", 1.0));
  EXPECT_EQ(Plays().size(), 2u);
}

// --- switches and the music channel

struct StatesCase {
  const char* name;
  std::optional<int> musicOn, soundsOn;
  float musicVolume, voiceVolume;
};

class UpdateStatesTest : public SoundTest, public ::testing::WithParamInterface<StatesCase> {};

TEST_P(UpdateStatesTest, SwitchesSetTheChannelVolumes) {
  const StatesCase& c = GetParam();
  // Built before the switches are written, so the volumes checked below can only come from
  // UpdateStates().
  SoundManager* sm = MakeManager();
  if (c.musicOn) store->SetInt("musicOn", *c.musicOn);
  if (c.soundsOn) store->SetInt("soundsOn", *c.soundsOn);
  sm->UpdateStates();
  EXPECT_FLOAT_EQ(sm->music->volume, c.musicVolume);
  EXPECT_FLOAT_EQ(sm->voice->volume, c.voiceVolume);
}

// Switched on, the music stands at 0.4 and the voice at 1; switched off, both are 0. As with
// effects, stored values other than 1, here 3 and -1, count as off.
INSTANTIATE_TEST_SUITE_P(Switches, UpdateStatesTest,
                         ::testing::Values(StatesCase{"absent", std::nullopt, std::nullopt, 0.4f, 1.f},
                                           StatesCase{"both_on", 1, 1, 0.4f, 1.f},
                                           StatesCase{"music_off", 0, 1, 0.f, 1.f},
                                           StatesCase{"sounds_off", 1, 0, 0.4f, 0.f},
                                           StatesCase{"both_other_values", 3, -1, 0.f, 0.f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writing the store leaves the volume at 0.4: code that changes a switch has to call
// UpdateStates() afterwards.
TEST_F(SoundTest, ASwitchChangeWaitsForUpdateStates) {
  SoundManager* sm = MakeManager();
  store->SetInt("musicOn", 0);
  EXPECT_FLOAT_EQ(sm->music->volume, 0.4f);
  sm->UpdateStates();
  EXPECT_FLOAT_EQ(sm->music->volume, 0.f);
}

// With music on, the volume drops from 0.4 to 0.1. With music off it has to stay at 0, since
// setting 0.1 there would make muted music audible.
TEST_F(SoundTest, CongratLowersTheMusicOnlyWhenMusicIsOn) {
  SoundManager* sm = MakeManager();
  sm->Congrat();
  EXPECT_FLOAT_EQ(sm->music->volume, 0.1f);
  ASSERT_EQ(Plays().size(), 1u);
  EXPECT_EQ(Plays()[0].clip, "congrat");

  store->SetInt("musicOn", 0);
  sm->UpdateStates();
  sm->Congrat();
  EXPECT_FLOAT_EQ(sm->music->volume, 0.f);
  sm->MusicVolume();
  EXPECT_FLOAT_EQ(sm->music->volume, 1.f);
}

TEST_F(SoundTest, PauseMusicPausesAndResumesInPlace) {
  SoundManager* sm = MakeManager();
  EXPECT_TRUE(sm->music->isPlaying());
  Run(1.0);
  sm->PauseMusic(true);
  // Taken at the pause. A second of frames then passes, and the position after resuming must still
  // equal it, so paused time does not count.
  const float at = sm->music->time();
  Run(1.0);
  EXPECT_FALSE(sm->music->isPlaying());
  sm->PauseMusic(false);
  EXPECT_TRUE(sm->music->isPlaying());
  EXPECT_FLOAT_EQ(sm->music->time(), at);
}

TEST_F(SoundTest, TheFirstLivingManagerIsTheInstance) {
  SoundManager* first = MakeManager("First");
  EXPECT_EQ(SoundManager::Instance.Get(), first);
  MakeManager("Second");
  EXPECT_EQ(SoundManager::Instance.Get(), first);
  world.Destroy(&first->object());
  // Destroy() is deferred, so a frame has to run before the manager is gone.
  world.Frame(test::kFrameMicros);
  // The second manager is still alive but does not move up into the empty place; the next one
  // created takes it.
  EXPECT_EQ(SoundManager::Instance.Get(), nullptr);  // destroyed with its scene: none
  SoundManager* third = MakeManager("Third");
  EXPECT_EQ(SoundManager::Instance.Get(), third);
}

// --- the music player

class MusicPlayerTest : public SoundTest {
 protected:
  // Makes the manager too, because the player uses its music channel. To build another player in
  // the same world, destroy both first, as the seed loop does.
  MusicPlayer* MakePlayer(int songCount = 3) {
    MakeManager();
    Object* o = world.CreateObject("MusicPlayer");
    o->SetActive(false);
    auto* p = o->AddComponent<MusicPlayer>();
    for (int i = 0; i < songCount; ++i)
      p->songs.push_back({"Песня " + std::to_string(i), test::ClipOfSeconds("song" + std::to_string(i), 20)});
    canvas = world.CreateObject("PlayerCanvas");
    p->canvas = canvas;
    // The title arrives as a view, so it is copied into the fixture to outlast the call.
    p->songName = [this](std::string_view t) { shown = std::string(t); };
    o->SetActive(true);
    world.Frame(0);
    audio->ClearPlays();
    return p;
  }
  // Needs a living manager with a clip on its music channel.
  std::string Playing() const { return SoundManager::Instance->music->clip->name(); }

  Object* canvas = nullptr;
  std::string shown;
};

TEST_F(MusicPlayerTest, TheFirstSongIsARandomOneOfTheList) {
  std::vector<int> seen(3);
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    // Seeded before the player is built, since the song is picked while it starts up. The seeds
    // are fixed, so the thirty picks are the same on each run.
    world.random().Seed(seed);
    MusicPlayer* p = MakePlayer();
    ASSERT_GE(p->currentSong(), 0);
    ASSERT_LT(p->currentSong(), 3);
    ++seen[static_cast<size_t>(p->currentSong())];
    EXPECT_EQ(p->source(), SoundManager::Instance->music.Get());
    // Destroyed at once, not at the next frame: the next pass builds a new pair straight away, and
    // a manager still alive would keep its place as the instance.
    world.DestroyImmediate(&p->object());
    world.DestroyImmediate(&SoundManager::Instance->object());
  }
  for (int n : seen) EXPECT_GT(n, 0);
}

TEST_F(MusicPlayerTest, NextAfterTheLastIsTheFirstAndPrevBeforeTheFirstIsTheLast) {
  MusicPlayer* p = MakePlayer();
  p->PlayMusic(2);
  EXPECT_EQ(Playing(), "song2");
  p->NextSong();
  EXPECT_EQ(p->currentSong(), 0);
  EXPECT_EQ(Playing(), "song0");
  EXPECT_EQ(shown, "Песня 0");
  p->PrevSong();
  EXPECT_EQ(p->currentSong(), 2);
  EXPECT_EQ(Playing(), "song2");
  EXPECT_EQ(p->songTitle(), "Песня 2");
  p->PrevSong();
  EXPECT_EQ(Playing(), "song1");
  // The four records are song2, song0, song2 and song1, so index 3 is the last step back.
  ASSERT_EQ(Plays().size(), 4u);
  EXPECT_EQ(Plays()[3].channel, "SoundManager/Music");
  EXPECT_FLOAT_EQ(Plays()[3].volume, 0.4f);
}

// Before any song, the room's theme plays: the first Next plays the song the index names, so no
// song of the list is skipped unheard.
TEST_F(MusicPlayerTest, TheFirstNextPlaysTheChosenSongNotTheOneAfterIt) {
  MusicPlayer* p = MakePlayer();
  // A clip from outside the list, which is how the player can tell that none of its songs has been
  // played yet.
  SoundManager::Instance->music->clip = test::ClipOfSeconds("theme", 20);
  const int chosen = p->currentSong();
  p->NextSong();
  EXPECT_EQ(p->currentSong(), chosen);
  EXPECT_EQ(Playing(), "song" + std::to_string(chosen));
  p->NextSong();
  // With 2 chosen, the first Next stays on 2 and the second gives (2 + 1) % 3 = 0.
  EXPECT_EQ(p->currentSong(), (chosen + 1) % 3);
}

TEST_F(MusicPlayerTest, PlayingTheSongAlreadyOnTheChannelDoesNotRestartIt) {
  MusicPlayer* p = MakePlayer();
  p->PlayMusic(1);
  Run(2.0);
  p->PlayMusic(1);
  EXPECT_EQ(Plays().size(), 1u);
  // The position went on from the first call; a restart would read near 0. The tolerance leaves
  // room for Run() rounding up to a whole frame.
  EXPECT_NEAR(SoundManager::Instance->music->time(), 2.0, 0.05);
}

TEST_F(MusicPlayerTest, ASongChangeResumesPausedMusicFromTheStart) {
  MusicPlayer* p = MakePlayer();
  p->PlayMusic(0);
  Run(1.0);
  SoundManager::Instance->PauseMusic(true);  // as voice recording leaves it
  p->NextSong();
  EXPECT_TRUE(SoundManager::Instance->music->isPlaying());
  // Exactly 0, because no frame has run since the change; the old song's 1 s must not carry over.
  EXPECT_FLOAT_EQ(SoundManager::Instance->music->time(), 0.f);
}

TEST_F(MusicPlayerTest, PauseTogglesAndOutOfRangeSongsAreIgnored) {
  MusicPlayer* p = MakePlayer();
  p->PlayMusic(0);
  Run(1.0);
  p->Pause();
  EXPECT_TRUE(SoundManager::Instance->music->isPaused());
  p->Pause();
  EXPECT_TRUE(SoundManager::Instance->music->isPlaying());
  EXPECT_NEAR(SoundManager::Instance->music->time(), 1.0, 0.05);  // goes on, not from the start
  // With three songs the valid indexes are 0 to 2. Both calls, one past the end and one below 0,
  // leave the current song on the channel.
  p->PlayMusic(7);
  p->PlayMusic(-1);
  EXPECT_EQ(Playing(), "song0");
}

TEST_F(MusicPlayerTest, SetVisibleShowsAndHidesTheControls) {
  MusicPlayer* p = MakePlayer();
  // Hidden first, because a new object starts active and showing it would change nothing.
  p->SetVisible(false);
  EXPECT_FALSE(canvas->activeSelf());
  p->SetVisible(true);
  EXPECT_TRUE(canvas->activeSelf());
}

}  // namespace
