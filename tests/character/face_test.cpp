// Pufkin's face: timed expressions and eye states lock out others and return to the previous
// one, the needs drive the expression and the dirt, the mouth talks for the right time, and the
// eye texture really closes the eye at the blink offset.
#include <gtest/gtest.h>

#include <memory>

#include "engine/animation/clip_player.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/sprite_renderer.h"
#include "game/character/bear_controller.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_animations.h"
#include "game/character/pufkin_face.h"
#include "game/character/pufkin_shapes.h"
#include "game/state/values_controller.h"
#include "game/sound/sound_manager.h"

using namespace pk;
using namespace pufkin;

namespace {

constexpr int64_t kFrame = 16667;

void RunFor(World& world, double seconds) {
  for (int64_t us = 0; us < SecondsToMicros(seconds); us += kFrame) world.Frame(kFrame);
}

AudioClipPtr Silence(const char* name, float seconds) {
  return AudioClip::FromSamples(name, std::vector<float>(static_cast<size_t>(seconds * 8000), 0.0f), 1, 8000);
}

// --- timed expressions and eye states

class TimedFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Object* face = world.CreateObject("Face");
    emo = face->AddComponent<EmotionController>();
    eyes = face->AddComponent<EyesController>();
    for (int i = 0; i < 11; ++i) emo->emoObjects.push_back(world.CreateObject("emo" + std::to_string(i), face));
    for (int i = 0; i < 4; ++i) eyes->eyessObjects.push_back(world.CreateObject("eyes" + std::to_string(i), face));
    world.Frame(kFrame);
  }
  // Which face objects are shown.
  std::vector<int> Shown(const std::vector<Handle<Object>>& objs) const {
    std::vector<int> out;
    for (size_t i = 0; i < objs.size(); ++i)
      if (objs[i]->activeSelf()) out.push_back(static_cast<int>(i));
    return out;
  }
  World world;
  EmotionController* emo = nullptr;
  EyesController* eyes = nullptr;
};

TEST_F(TimedFaceTest, TimedExpressionLocksOutOthersThenReturnsToThePreviousOne) {
  emo->SetEmotion(EmotionType::Smile2, 0);
  emo->SetEmotion(EmotionType::Wow, 0.3f);
  EXPECT_EQ(Shown(emo->emoObjects), std::vector<int>{7});
  emo->SetEmotion(EmotionType::Sad, 0);  // the needs' update, ignored during the lock
  EXPECT_EQ(emo->currentEmotion, EmotionType::Wow);
  RunFor(world, 0.25);
  EXPECT_EQ(emo->currentEmotion, EmotionType::Wow);
  RunFor(world, 0.1);
  EXPECT_EQ(emo->currentEmotion, EmotionType::Smile2);
  EXPECT_EQ(emo->prevEmotion, EmotionType::Smile2);
  EXPECT_EQ(Shown(emo->emoObjects), std::vector<int>{2});
  EXPECT_FALSE(emo->locked());
}

TEST_F(TimedFaceTest, SecondTimedCallDuringTheLockSchedulesNothing) {
  emo->SetEmotion(EmotionType::Smile1, 0);
  emo->SetEmotion(EmotionType::Wow, 0.3f);
  RunFor(world, 0.1);
  emo->SetEmotion(EmotionType::Angry, 1.0f);  // ignored entirely: no return at 1.1 s
  RunFor(world, 0.3);
  ASSERT_EQ(emo->currentEmotion, EmotionType::Smile1);
  emo->SetEmotion(EmotionType::Smile3, 1.0f);  // at 0.4 s, locked until 1.4 s
  RunFor(world, 0.8);                             // past 1.1 s, where a stray return would have fired
  EXPECT_EQ(emo->currentEmotion, EmotionType::Smile3);
  EXPECT_TRUE(emo->locked());
  RunFor(world, 0.3);
  EXPECT_EQ(emo->currentEmotion, EmotionType::Smile1);
}

TEST_F(TimedFaceTest, EyesLockTheSameWayAndAnIndexWithoutObjectHidesAll) {
  eyes->SetEyes(EyesType::Lock, 0.5f);
  eyes->SetEyes(EyesType::Angry, 2.0f);
  EXPECT_EQ(Shown(eyes->eyessObjects), std::vector<int>{1});
  RunFor(world, 0.55);
  EXPECT_EQ(eyes->currentType, EyesType::Simple);
  EXPECT_EQ(Shown(eyes->eyessObjects), std::vector<int>{0});

  emo->SetEmotion(static_cast<EmotionType>(11), 0);
  EXPECT_TRUE(Shown(emo->emoObjects).empty());
  eyes->MoveEyes("up");  // no state machine: nothing happens
}

// --- the needs on the face

struct NeedsCase {
  float shower, smile;
  EmotionType expected;
};

class NeedsFaceTest : public ::testing::TestWithParam<NeedsCase> {};

TEST_P(NeedsFaceTest, ShowerFirstThenSmileBothStrict) {
  World world;
  Object* needs = world.CreateObject("Needs");
  needs->SetActive(false);  // only the gauges are read here; no clock, no store
  auto* values = needs->AddComponent<ValuesController>();
  Object* face = world.CreateObject("Face");
  auto* emo = face->AddComponent<EmotionController>();
  auto* bear = world.CreateObject("Holder")->AddComponent<BearController>();
  bear->emotion = emo;
  bear->values = values;
  values->values[static_cast<size_t>(ActionType::Shower)] = GetParam().shower;
  values->values[static_cast<size_t>(ActionType::Smile)] = GetParam().smile;
  bear->UpdateEmotion();
  EXPECT_EQ(emo->currentEmotion, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Needs, NeedsFaceTest,
                         ::testing::Values(NeedsCase{50, 50, EmotionType::Smile2}, NeedsCase{49.9f, 100, EmotionType::Sad},
                                           NeedsCase{49.9f, 0, EmotionType::Sad}, NeedsCase{50, 49.9f, EmotionType::Smile1},
                                           NeedsCase{100, 100, EmotionType::Smile2}));

TEST(DirtTest, CleanAtHundredFullyDirtyAtZeroEachStep) {
  World world;
  Object* needs = world.CreateObject("Needs");
  needs->SetActive(false);
  auto* values = needs->AddComponent<ValuesController>();
  Object* holder = world.CreateObject("Holder");
  auto* bear = holder->AddComponent<BearController>();
  bear->values = values;
  for (int i = 0; i < 3; ++i) bear->dirts.push_back(world.CreateObject("dirt", holder)->AddComponent<SpriteRenderer>());
  auto alphas = [&] {
    std::vector<float> a;
    for (auto& d : bear->dirts) a.push_back(d->color.a);
    return a;
  };
  world.Frame(0);  // created and started; physics steps reach started components
  values->values[static_cast<size_t>(ActionType::Shower)] = 100;
  world.Frame(20000);  // one physics step
  for (float a : alphas()) EXPECT_LE(a, 0);
  values->values[static_cast<size_t>(ActionType::Shower)] = 0;
  world.Frame(20000);
  for (float a : alphas()) EXPECT_GE(a, 1);
  values->values[static_cast<size_t>(ActionType::Shower)] = 30;
  world.Frame(20000);
  EXPECT_EQ(alphas(), (std::vector<float>{3.3f, 1.7f, 0.1f}));
  EXPECT_EQ(BearController::Instance.Get(), bear);
  bear->SetBearTransform({0, -1, 0}, {0, 0, 0});
  EXPECT_EQ(holder->localScale, Vec3::Zero());
}

// --- talking

class TalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    world.AddService(std::make_unique<Audio>(world, o));
    Object* sound = world.CreateObject("SoundManager");
    sound->SetActive(false);
    manager = sound->AddComponent<SoundManager>();
    voice = world.CreateObject("Voice", sound)->AddComponent<AudioSource>();
    manager->voice = voice;
    sound->SetActive(true);

    pufkin = world.CreateObject("Pufkin");
    Object* mouth = world.CreateObject("Mouth", pufkin);
    mouthPlayer = mouth->AddComponent<ClipPlayer>();
    mouthPlayer->clip = ShutUpClip();
    face = pufkin->AddComponent<PufkinFace>();
    face->mouthAnimation = mouthPlayer;
    face->talkingClip = TalkingClip();
    face->shutUpClip = ShutUpClip();
    anim = pufkin->AddComponent<PufkinAnimation>();
    world.Frame(kFrame);
  }
  World world;
  SoundManager* manager = nullptr;
  AudioSource* voice = nullptr;
  Object* pufkin = nullptr;
  ClipPlayer* mouthPlayer = nullptr;
  PufkinFace* face = nullptr;
  PufkinAnimation* anim = nullptr;
};

TEST_F(TalkTest, SayClipWhileTheVoicePlaysStillMovesTheMouthForTheNewClip) {
  auto first = Silence("first", 2);
  auto second = Silence("second", 0.5f);
  manager->Say(first);
  ASSERT_TRUE(voice->isPlaying());
  anim->SayClip(second);
  EXPECT_EQ(voice->clip, first) << "a line never interrupts the current one";
  EXPECT_TRUE(face->talking());
  RunFor(world, 0.45);
  EXPECT_TRUE(face->talking());
  RunFor(world, 0.1);
  EXPECT_FALSE(face->talking()) << "the mouth talks for the new clip's length";
  EXPECT_EQ(mouthPlayer->playingClip(), ShutUpClip());
  EXPECT_TRUE(voice->isPlaying());
}

TEST_F(TalkTest, OverlappingTalksCloseTheMouthWhenTheFirstEnds) {
  face->Talk(1.0f);
  RunFor(world, 0.5);
  face->Talk(1.0f);
  RunFor(world, 0.45);
  EXPECT_TRUE(face->talking());
  RunFor(world, 0.1);  // 1.05 s: the first countdown is over
  EXPECT_FALSE(face->talking());
  RunFor(world, 0.6);  // the second ends too, closing an already closed mouth
  EXPECT_FALSE(face->talking());
  face->Talk(5);
  face->StopTalking();
  EXPECT_FALSE(face->talking());
}

// --- blinking

TEST(BlinkTest, FirstBlinkOnTheFirstFrameThenTheEyeOpensAfterAFifthOfASecond) {
  World world;
  Object* o = world.CreateObject("Pufkin");
  auto* eyes = world.CreateObject("Eyes", o)->AddComponent<MeshRenderer>();
  eyes->materials = {Material::Toon(Color::White()), Material::Unlit(Color::White(), shapes::EyeTexture())};
  auto* face = o->AddComponent<PufkinFace>();
  face->eyesMesh = eyes;
  world.Frame(kFrame);
  EXPECT_EQ(eyes->material(1)->mainTextureOffset(), PufkinFace::kEyesClosedOffset);
  EXPECT_GE(face->nextBlibk, 3);
  EXPECT_LE(face->nextBlibk, 9);
  RunFor(world, 0.21);
  EXPECT_EQ(eyes->material(1)->mainTextureOffset(), PufkinFace::kEyesOpenOffset);
}

// The eye's uvs cover a band of the strip; the two offsets must land on an open eye and on
// closed eyes (transparent, so the fur shows, with a lash line below the middle).
TEST(EyeTextureTest, OpenOffsetShowsTheIrisClosedOffsetShowsFurAndALashLine) {
  auto tex = shapes::EyeTexture();
  auto sample = [&](float u, float v) {
    v -= std::floor(v);  // the strip repeats
    int x = std::clamp(static_cast<int>(u * tex->width()), 0, tex->width() - 1);
    int y = std::clamp(static_cast<int>((1 - v) * tex->height()), 0, tex->height() - 1);
    uint32_t p = tex->PixelAt(x, y);
    return std::array<int, 4>{int(p >> 24 & 255), int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
  };
  const Rect uv = shapes::kEyeUv;
  auto at = [&](float s, float t, Vec2 off) { return sample(uv.x + uv.w * s + off.x, uv.y + uv.h * t + off.y); };
  // Open: the middle of the eye is an opaque dark pupil; the corner of the square is clear.
  auto open = at(0.5f, 0.5f, PufkinFace::kEyesOpenOffset);
  EXPECT_GT(open[3], 250);
  EXPECT_LT(open[0] + open[1] + open[2], 120);
  EXPECT_EQ(at(0.02f, 0.02f, PufkinFace::kEyesOpenOffset)[3], 0);
  // Closed: nothing in the middle, the lash line where the lid's arc bottoms out.
  EXPECT_EQ(at(0.5f, 0.5f, PufkinFace::kEyesClosedOffset)[3], 0);
  EXPECT_GT(at(0.5f, 0.38f, PufkinFace::kEyesClosedOffset)[3], 200);
}

}  // namespace
