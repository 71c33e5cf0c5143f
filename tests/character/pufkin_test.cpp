// Pufkin as a whole: idle draws, the room's state machine, the template's parts and what the
// room removes from him.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh_renderer.h"
#include "game/character/creator.h"
#include "game/character/emotion_controller.h"
#include "game/character/pufkin_clothes.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_animations.h"
#include "game/character/pufkin_face.h"
#include "game/character/pufkin_parts.h"
#include "game/character/pufkin_ragdoll.h"
#include "game/character/pufkin_slaps.h"
#include "game/character/pufkin_template.h"
#include "game/character/voice_lines.h"
#include "tests/support/test_support.h"

using namespace pk;
using namespace pufkin;

namespace {

// Length of one simulated frame in microseconds, about a sixtieth of a second. The tests step the
// world by this fixed amount and never read a real clock.
constexpr int64_t kFrame = 16667;

void RunFor(World& world, double seconds) {
  // The count is rounded up to whole frames, so the world can run slightly past the time asked
  // for: 0.2 s is 200000 µs, which takes 12 frames and ends at 200004. Zero seconds runs no frame
  // at all.
  for (int64_t us = 0; us < SecondsToMicros(seconds); us += kFrame) world.Frame(kFrame);
}

// The template loads his voice and slap sounds: no sound card in tests.
void Quiet(World& world) {
  // Call this before BuildPufkin or the Creator makes him, because building him is what loads the
  // sounds.
  AudioOptions o;
  o.output = AudioOptions::Output::None;
  world.AddService(std::make_unique<Audio>(world, o));
}

// --- idle draws

class IdleTest : public ::testing::Test {
 protected:
  // Builds a tiny controller in place of the room's, with one free state and one idle move. Both
  // clips are 100 long and have no transition out, so whatever the test puts him in lasts until
  // the test itself changes it. Wave is the only trigger in the draw list, so the random choice
  // can have just one result.
  void SetUp() override {
    auto c = std::make_shared<AnimatorController>("Idle");
    c->AddState("stay", nullptr);
    c->AddState("trick", std::make_shared<AnimationClip>("trick", 100, false));
    c->AddState("wave", std::make_shared<AnimationClip>("wave", 100, false));
    c->AddTriggerTransition("stay", "wave", "Wave");
    Object* o = world.CreateObject("Pufkin");
    animator = o->AddComponent<Animator>(c);
    anim = o->AddComponent<PufkinAnimation>();
    anim->randomAnimationTriggers = {"Wave"};
    anim->idleAnimation = true;
  }
  World world;
  Animator* animator = nullptr;
  PufkinAnimation* anim = nullptr;
};

// A draw only sets the trigger, and the animator acts on it in the next frame. That is why the
// first frame ends with Wave still set, and only the second finds him in the wave state and no
// longer free. The drawn delay must lie between 3 and 7, and the timer must start again from 0.
TEST_F(IdleTest, FirstDrawFiresOnTheFirstFrame) {
  world.Frame(kFrame);
  EXPECT_TRUE(animator->IsTriggerSet("Wave"));
  EXPECT_GE(anim->nextRandomAnimationTime, 3);
  EXPECT_LE(anim->nextRandomAnimationTime, 7);
  EXPECT_EQ(anim->idleTimer, 0);
  EXPECT_EQ(PufkinAnimation::Instance.Get(), anim);
  world.Frame(kFrame);
  EXPECT_TRUE(animator->IsInState("wave"));
  EXPECT_FALSE(anim->isFree());
}

// A draw that finds him busy is used up, not postponed: the timer restarts with a new delay, and
// becoming free earlier doesn't bring the move forward. With a delay of 3, the first run stops
// near 2.9 s with nothing set, and the second carries on to about 3.1 s, where the next draw has
// happened.
TEST_F(IdleTest, DrawWhileNotFreeIsSkippedAndNotRetriedBeforeTheNextDelay) {
  world.Frame(0);  // first frame with no time: the animator and driver are set up
  // Drops any Wave set during the zero-length frame, so the check below sees only what the draw
  // made in the trick state does.
  animator->ResetTrigger("Wave");
  animator->Play("trick");
  world.Frame(kFrame);  // the draw comes, finds him busy
  EXPECT_FALSE(animator->IsTriggerSet("Wave"));
  // Must be read here, after the skipped draw has chosen the new delay and before any further
  // frames run.
  const float delay = anim->nextRandomAnimationTime;
  animator->Play("stay");
  RunFor(world, delay - 0.1);
  EXPECT_FALSE(animator->IsTriggerSet("Wave"));
  EXPECT_TRUE(animator->IsInState("stay"));
  RunFor(world, 0.2);
  // The draw can land on any frame of the last stretch. If a frame follows it, the animator has
  // already used the trigger and moved to wave, so either sign counts.
  EXPECT_TRUE(animator->IsTriggerSet("Wave") || animator->IsInState("wave"));
}

TEST_F(IdleTest, SwitchedOffDrawsNothing) {
  anim->idleAnimation = false;
  // Ten seconds is more than the longest delay of 7, so with the switch on at least one draw would
  // have come due.
  RunFor(world, 10);
  EXPECT_FALSE(animator->IsTriggerSet("Wave"));
  EXPECT_TRUE(animator->IsInState("stay"));
}

// --- the room's state machine

TEST(RoomControllerTest, IsSoundAndEveryTriggerLeadsWhereTheRoomExpects) {
  // Checks the controller as data first, then plays every idle trigger on a full Pufkin. A trigger
  // missing from the controller would leave him standing when a draw picks it, and a free state
  // missing from the first layer could never be matched.
  auto c = RoomAnimatorController();
  EXPECT_TRUE(c->Validate().empty());
  for (const auto& t : IdleTriggers()) EXPECT_TRUE(c->HasTrigger(t)) << t;
  for (const auto& t : TrickTriggers()) EXPECT_TRUE(c->HasTrigger(t)) << t;
  for (const char* s : PufkinAnimation::kFreeStates) EXPECT_NE(c->layers[0].FindState(s), nullptr) << s;
  int idles = 0;
  for (const auto& t : IdleTriggers()) {
    // A new world for each trigger, so one move can't start from what the move before it left
    // behind.
    World world;
    Quiet(world);
    Object* o = world.CreateObject("Pufkin");
    BuildPufkin(*o);
    auto* a = o->GetComponent<Animator>();
    // He needs one frame to settle in his starting state before the trigger is set.
    world.Frame(kFrame);
    a->SetTrigger(t);
    world.Frame(kFrame);
    EXPECT_FALSE(IsPufkinFree(a)) << t << " leads to " << a->currentStateName();
    // Four seconds leaves room for the longest idle clip, which the life test holds to 2.8, and
    // for the way back to stay.
    RunFor(world, 4);
    EXPECT_TRUE(a->IsInState("stay")) << t << " ends in " << a->currentStateName();
    ++idles;
  }
  EXPECT_GE(idles, 5);
}

// A punch must cut into a trick and even into another punch within one frame, without waiting for
// the clip to end. Punch states still count as free, although he is visibly moving.
TEST(RoomControllerTest, PunchesInterruptAnythingAndCountAsFree) {
  World world;
  Quiet(world);
  Object* o = world.CreateObject("Pufkin");
  BuildPufkin(*o);
  auto* a = o->GetComponent<Animator>();
  world.Frame(kFrame);
  a->SetTrigger("Spin");
  world.Frame(kFrame);
  ASSERT_TRUE(a->IsInState("trick_spin"));
  a->SetTrigger("PunchHead");
  world.Frame(kFrame);
  EXPECT_TRUE(a->IsInState("8_punchHead"));
  EXPECT_TRUE(IsPufkinFree(a));
  a->SetTrigger("PunchStomach");
  world.Frame(kFrame);
  EXPECT_TRUE(a->IsInState("9_punchStoma"));
  RunFor(world, 1.5);
  EXPECT_TRUE(a->IsInState("stay"));
  a->SetTrigger("Sit");
  RunFor(world, 0.5);
  EXPECT_TRUE(a->IsInState("sitting"));
  // Looks at the pose as well as the state name: the hips must come down by more than 0.2 from
  // their standing height.
  EXPECT_LT(o->FindChild("Hips")->localPosition.y, kHipsHeight - 0.2f) << "sitting lowers him";
}

// --- the template

TEST(TemplateTest, CreatorPlacesHimAndTheRoomMakesHimAnAnimatedFigure) {
  World world;
  Quiet(world);
  Object* holder = world.CreateObject("Holder");
  Object* marker = world.CreateObject("Marker");
  // Three different numbers, one of them negative, so a swapped axis or a lost sign shows in the
  // position check.
  marker->localPosition = {1, -1, 2};
  marker->localScale = {0.5f, 0.5f, 0.5f};
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->transform3D = holder;
  creator->pufkinTransform = marker;
  creator->animatorController = DollAnimatorController();
  Object* p = creator->CreatePufkin();
  ASSERT_NE(p, nullptr);
  // The marker only lends its position and scale; the holder becomes the parent.
  EXPECT_EQ(p->parent(), holder);
  EXPECT_EQ(p->position(), (Vec3{1, -1, 2}));
  EXPECT_EQ(p->localScale, (Vec3{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(p->GetComponent<Animator>()->controller(), DollAnimatorController());

  auto* parts = p->GetComponent<PufkinParts>();
  ASSERT_NE(parts, nullptr);
  for (const char* bone : {bones::kHips, bones::kTorso, bones::kHead, bones::kArmL, bones::kArmR, bones::kLegL,
                           bones::kLegR, bones::kFootL, bones::kFootR, bones::kTail})
    EXPECT_NE(p->FindChild(bone), nullptr) << bone;
  EXPECT_EQ(parts->emotion->emoObjects.size(), 11u);
  EXPECT_EQ(parts->eyes->eyessObjects.size(), 4u);
  EXPECT_EQ(parts->dirts.size(), 3u);
  EXPECT_NE(parts->eyes->anim.Get(), nullptr);
  auto* face = p->GetComponent<PufkinFace>();
  ASSERT_NE(face->eyesMesh.Get(), nullptr);
  // The eyes need a material of their own in that slot. If it were the one in slot 0, changing the
  // eyes would change the other part of the mesh too.
  EXPECT_NE(face->eyesMesh->material(PufkinFace::kEyeMaterial), face->eyesMesh->material(0));
  EXPECT_EQ(face->eyesMesh->mesh->SubMeshCount(), 2u);
  for (auto& e : parts->emotion->emoObjects) {
    std::vector<MeshRenderer*> r;
    e->GetComponentsInChildren<MeshRenderer>(r, true);
    EXPECT_FALSE(r.empty()) << e->name() << " has something to show";
  }

  auto* ragdoll = p->GetComponent<PufkinRagdoll>();
  ASSERT_GE(ragdoll->ragdollElements.size(), 6u);
  // Until something starts the ragdoll, its bodies are kinematic and its colliders are off, so
  // physics can't pull the limbs away from the animation.
  for (auto& e : ragdoll->ragdollElements) {
    EXPECT_TRUE(e->GetComponent<RigidBody>()->isKinematic) << e->name();
    EXPECT_FALSE(e->GetComponent<Collider>()->enabled()) << e->name();
  }
  auto* slaps = p->GetComponent<PufkinSlaps>();
  ASSERT_EQ(slaps->triggers.size(), 2u);
  for (auto& t : slaps->triggers) EXPECT_FALSE(t->activeSelf());
  EXPECT_FALSE(parts->touchZones->activeSelf());

  AdaptPufkinForRoom(*p);
  // The ragdoll and slaps pointers are used again after this frame, so adapting him must remove
  // bodies and joints but leave those two components in place.
  world.Frame(kFrame);  // removals happen at the end of the frame
  for (auto& e : ragdoll->ragdollElements) {
    EXPECT_EQ(e->GetComponent<RigidBody>(), nullptr);
    EXPECT_EQ(e->GetComponent<CharacterJoint>(), nullptr);
    EXPECT_NE(e->GetComponent<Collider>(), nullptr) << "the shapes stay";
  }
  EXPECT_EQ(p->GetComponent<RigidBody>(), nullptr);
  EXPECT_EQ(p->GetComponent<CapsuleCollider>(), nullptr);
  // The slap triggers start switched off and are turned on by adapting him for the room.
  for (auto& t : slaps->triggers) EXPECT_TRUE(t->activeSelf());
  EXPECT_TRUE(p->GetComponent<PufkinAnimation>()->idleAnimation);
}

// His feet lie inside his shoes: while a pair is worn they are not drawn, and they come back
// when it is taken off. Flippers leave the feet bare on top, so they stay.
TEST(TemplateTest, FeetInsideShoesAreNotDrawnWhileTheShoesAreOn) {
  World world;
  Quiet(world);
  auto* creator = world.CreateObject("Creator")->AddComponent<Creator>();
  creator->transform3D = world.CreateObject("Holder");
  creator->animatorController = DollAnimatorController();
  Object* p = creator->CreatePufkin();
  ASSERT_NE(p, nullptr);
  auto* parts = p->GetComponent<PufkinParts>();
  // Answers false for a wrong path after reporting it, so a renamed bone fails with its path
  // instead of crashing the test.
  auto drawn = [&](const char* path) {
    Object* o = p->FindChild(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->GetComponent<MeshRenderer>()->isActiveAndEnabled();
  };
  const char* feet[] = {"Hips/LegL/FootL/Foot", "Hips/LegL/FootL/Sole", "Hips/LegR/FootR/Foot", "Hips/LegR/FootR/Sole"};
  for (const char* f : feet) EXPECT_TRUE(drawn(f)) << f;
  for (const char* model : {"sneakers", "flippers"}) {
    std::vector<Object*> pieces = BuildClothPieces(*parts, model, {});
    ASSERT_EQ(pieces.size(), 2u) << model;
    for (Object* o : pieces) o->SetActive(true);
    const bool bare = std::string(model) == "flippers";
    for (const char* f : feet) EXPECT_EQ(drawn(f), bare) << model << " on: " << f;
    for (Object* o : pieces) o->SetActive(false);
    for (const char* f : feet) EXPECT_TRUE(drawn(f)) << model << " off: " << f;
    // Worn again before being destroyed, so this covers shoes that vanish straight from his feet.
    // Had they stayed off, the feet would already be showing and the last check would prove
    // nothing.
    for (Object* o : pieces) o->SetActive(true);
    for (Object* o : pieces) world.Destroy(o);
    // Destruction takes effect at the end of the frame, so the feet are checked only after it.
    world.Frame(kFrame);
    for (const char* f : feet) EXPECT_TRUE(drawn(f)) << model << " thrown away: " << f;
  }
}

TEST(VoiceLinesTest, ContentFileIsSoundAndCoversWhatTheRoomSays) {
  auto lines = VoiceLines::Read(pk::test::SourceDir() + "/content/voice/lines.json");
  ASSERT_FALSE(lines.empty());
  auto has = [&](const char* category) {
    for (auto& l : lines)
      if (l.category == category) return true;
    return false;
  };
  for (const char* c : {"greeting", "bedtime", "remark", "refusal", "eye", "touch", "nose", "swear"})
    EXPECT_TRUE(has(c)) << c;
  for (const char* id : {"greeting_1", "bedtime_1", "eye_1", "remark_1", "refusal_1", "nose_1"}) {
    bool found = false;
    for (auto& l : lines) found = found || l.id == id;
    EXPECT_TRUE(found) << id;
  }
}

// Of five entries only the first survives: the others have a path as the id, an id already used, a
// number as the id, and no object at all. The text shows that the earlier of two equal ids wins. A
// file that can't be opened gives an empty list and a log message, not an exception.
TEST(VoiceLinesTest, BadEntriesAreSkippedNotFatal) {
  pk::test::TempDir dir;
  {
    std::ofstream f(dir / "lines.json");
    f << R"({"lines":[{"id":"ok_1","category":"greeting","text":"Привет"},{"id":"../evil","category":"x","text":"y"},)"
         R"({"id":"ok_1","category":"greeting","text":"again"},{"id":5},"junk"]})";
  }
  // Has to exist before the reads, since it is what catches their messages.
  LogCapture log;
  auto lines = VoiceLines::Read(dir / "lines.json");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Привет");
  EXPECT_TRUE(VoiceLines::Read(dir / "missing.json").empty());
  EXPECT_TRUE(log.Contains("cannot open"));
}

}  // namespace

namespace {

TEST(VoiceLinesTest, EveryLineWasSpokenIntoAClipTheGameLoads) {
  // The clips come from a separate generation step, so a build without them skips this test
  // instead of failing it.
  if (!std::ifstream(std::string(PUFKIN_GENERATED_DIR) + "/voice/index.json")) GTEST_SKIP() << "voice not generated";
  World world;
  Quiet(world);
  const auto& lines = VoiceLines::All(world);
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    auto clip = VoiceLines::Clip(world, l.id);
    ASSERT_NE(clip, nullptr) << l.id;
    // The bounds catch clips that were cut off or ran on, and the peak catches a file that loads
    // but is close to silent.
    EXPECT_GT(clip->length(), 0.3f) << l.id;
    EXPECT_LT(clip->length(), 6.0f) << l.id;
    EXPECT_GT(clip->Peak(), 0.3f) << l.id << " is audible";
  }
  auto room = RoomVoiceClips(world);
  ASSERT_EQ(room.size(), 6u);
  for (auto& c : room) EXPECT_NE(c, nullptr);
}

}  // namespace
