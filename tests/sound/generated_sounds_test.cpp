// The sounds and songs the build synthesised: present, loud enough, never clipped, looping without
// a click, and picked up by a sound manager and music player that the scene left at their defaults.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_assets.h"
#include "game/sound/sound_manager.h"
#include "tests/audio/audio_test_util.h"

using namespace pk;

namespace {

class GeneratedSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A build configured without assets (PUFKIN_ASSETS=OFF) has nothing to check; every normal
    // build and CI makes them, and then a missing sound fails here.
    if (!PUFKIN_ASSETS_BUILT) GTEST_SKIP() << "built with PUFKIN_ASSETS=OFF";
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    world.AddService(std::make_unique<Audio>(world, o));
    world.AddService(std::make_unique<KeyValueStore>(""));
  }
  World world;
};

void ExpectHealthyLevels(const AudioClip& clip) {
  SCOPED_TRACE(clip.name());
  EXPECT_LT(clip.Peak(), 0.99f) << "clips";
  EXPECT_GT(clip.Peak(), 0.5f);
  EXPECT_GT(clip.Rms(), 0.05f) << "too quiet";
}

TEST_F(GeneratedSoundsTest, EffectsAreThereWithHealthyLevels) {
  struct Expect { const char* name; float minSeconds, maxSeconds; };
  for (auto e : {Expect{"sounds/click", 0.03f, 0.2f}, Expect{"sounds/coin", 0.3f, 1.0f}, Expect{"sounds/congrat", 1.0f, 3.0f}}) {
    auto clip = pufkin::LoadSound(world, e.name);
    ASSERT_NE(clip, nullptr) << e.name;
    EXPECT_GE(clip->length(), e.minSeconds);
    EXPECT_LE(clip->length(), e.maxSeconds);
    ExpectHealthyLevels(*clip);
  }
}

TEST_F(GeneratedSoundsTest, AtLeastFiveSongsWithRussianTitlesThatLoopCleanly) {
  auto songs = pufkin::LoadSongs(world);
  ASSERT_GE(songs.size(), 5u);
  for (const auto& s : songs) {
    SCOPED_TRACE(s.rusName);
    // Cyrillic letters take two bytes in UTF-8, starting 0xD0 or 0xD1.
    EXPECT_TRUE(s.rusName.find('\xD0') != std::string::npos || s.rusName.find('\xD1') != std::string::npos);
    ASSERT_NE(s.clip, nullptr);
    EXPECT_TRUE(s.clip->streamed());
    EXPECT_GT(s.clip->length(), 10.f);
    auto decoded = AudioClip::Load(s.clip->path());
    ASSERT_NE(decoded, nullptr);
    ExpectHealthyLevels(*decoded);
    // The jump from the last sample back to the first is no bigger than the music's own steps.
    const auto& d = decoded->data();
    const size_t ch = static_cast<size_t>(decoded->channels()), n = d.size() / ch;
    double typical = 0;
    for (size_t i = 1; i < n; ++i) typical += std::fabs(d[i * ch] - d[(i - 1) * ch]);
    typical /= static_cast<double>(n - 1);
    EXPECT_LT(std::fabs(d[0] - d[(n - 1) * ch]), 8 * typical + 0.02);
  }
}

TEST_F(GeneratedSoundsTest, DefaultManagerAndPlayerUseTheBuildsSounds) {
  Object* o = world.CreateObject("SoundManager");
  auto* sm = o->AddComponent<pufkin::SoundManager>();
  auto* player = world.CreateObject("MusicPlayer")->AddComponent<pufkin::MusicPlayer>();
  world.Frame(0);
  ASSERT_TRUE(sm->clickSound && sm->coinSound && sm->congratSound);
  EXPECT_EQ(sm->clickSound->name(), "click");
  ASSERT_TRUE(sm->music && sm->music->clip);
  EXPECT_EQ(sm->music->clip->name(), "theme");  // the room's own tune before any song is chosen
  EXPECT_TRUE(sm->music->isPlaying());
  EXPECT_FLOAT_EQ(sm->music->volume, 0.4f);
  ASSERT_GE(player->songs.size(), 5u);
  player->NextSong();
  EXPECT_EQ(player->songTitle(), player->songs[static_cast<size_t>(player->currentSong())].rusName);
  EXPECT_TRUE(sm->music->isPlaying());
}

}  // namespace
