// A SuperButton press clicks through the sound manager: its own clip at full volume, or the shared
// click at 0.4.
#include <gtest/gtest.h>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "game/sound/sound_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "ui_test_util.h"

namespace pufkin {
namespace {

// Presses buttons in a UI world and reads back the volume of the audio source that played. A
// clip's name doubles as the lookup key: VolumeOfEffect searches the world for an object of that
// name, so the clips here need different names. A beep is 4410 mono samples at 44100 Hz, or 0.1 s,
// longer than the two frames a tap takes.
pk::AudioClipPtr Beep(const char* name) { return pk::AudioClip::FromSamples(name, std::vector<float>(4410, 0.1f), 1, 44100); }

float VolumeOfEffect(pk::World& world, const char* name) {
  pk::Object* o = world.FindByName(name);
  // -1 is no possible volume, so a missing object or source fails the comparison instead of
  // passing for silence.
  if (!o) return -1;
  auto* s = o->GetComponentInChildren<pk::AudioSource>(true);
  return s ? s->volume : -1;
}

TEST(SuperButtonSound, SharedClickAtPointFourOrOwnClipAtOne) {
  pk::test::UiWorld u;
  pk::Object* soundObj = u.world.CreateObject("SoundManager");
  auto* sound = soundObj->AddComponent<SoundManager>();
  sound->clickSound = Beep("click");
  SuperButton* plain = kit::MakeButton(*u.canvas, "Plain", "Да", kit::style::kGreen, {200, 80}, {0, 200});
  SuperButton* own = kit::MakeButton(*u.canvas, "Own", "Нет", kit::style::kCoral, {200, 80}, {0, -200});
  own->clip = Beep("boing");
  u.Frame();
  ASSERT_EQ(SoundManager::Instance.Get(), sound);

  u.Tap(plain->object());
  EXPECT_FLOAT_EQ(VolumeOfEffect(u.world, "click"), SoundManager::kClickVolume);
  u.Tap(own->object());
  EXPECT_FLOAT_EQ(VolumeOfEffect(u.world, "boing"), 1.0f);
}

TEST(SuperButtonSound, WithoutASoundManagerThePressStillShrinks) {
  pk::test::UiWorld u;
  SuperButton* b = kit::MakeButton(*u.canvas, "B", "OK", kit::style::kBlue, {200, 80});
  u.Frame();
  ASSERT_EQ(SoundManager::Instance.Get(), nullptr);
  // Down without Up, so the scale is read while the button is still held.
  u.Down(u.PointOf(b->object()));
  EXPECT_FLOAT_EQ(b->object().localScale.x, 0.95f);
}

}  // namespace
}  // namespace pufkin
