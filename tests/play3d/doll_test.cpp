// The doll scene as the game builds it: the rag doll's throw repeats exactly, a hard throw comes
// to rest in the box with every joint inside its limits, impacts sound only above minForce, the
// mode buttons and the scale bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/rigid_body.h"
#include "game/character/doll_scene_controller.h"
#include "game/character/drag_rigidbody.h"
#include "game/character/pufkin_ragdoll.h"
#include "game/character/pufkin_scale.h"
#include "game/character/ragdoll_element.h"
#include "game/scenes/scenes.h"

using namespace pk;
using namespace pufkin;

namespace {

constexpr int64_t kFrame = 16667;

void RunFor(World& world, double seconds) {
  for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) world.Frame(kFrame);
}

struct Doll {
  World world;
  DollSceneController* scene = nullptr;
  PufkinRagdoll* ragdoll = nullptr;

  Doll() {
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    world.AddService(std::make_unique<Audio>(world, o));
    world.SetScreenSize({960, 540});
    world.RegisterScene(kDollSceneIndex, "Doll", BuildDollScene);
    world.LoadScene(kDollSceneIndex);
    RunFor(world, 0.1);
    scene = DollSceneController::Instance.Get();
    ragdoll = scene ? scene->ragdoll() : nullptr;
  }
  Object* Part(const char* name) const {
    for (auto& h : ragdoll->ragdollElements)
      if (h.Get() && h.Get()->name() == name) return h.Get();
    return nullptr;
  }
  Vec2 ScreenOf(Vec3 p) const {
    Vec3 s = Camera::Main(world)->WorldToScreenPoint(p);
    return {s.x, s.y};
  }
  // The finger grabs the head and flings it towards `to` (screen fractions) in a few frames.
  Vec2 HeadOnScreen() const { return ScreenOf(Part("Head")->position() + Vec3{0, 0.45f, 0}); }
  // Returns the grabbed body's name.
  std::string Throw(Vec2 to, int frames = 6) {
    const Vec2 from = HeadOnScreen();
    const Vec2 target{to.x * 960, to.y * 540};
    world.input().PushPointerDown(from);
    world.Frame(kFrame);
    auto* drag = Camera::Main(world)->object().GetComponent<DragRigidbody>();
    std::string grabbed = drag && drag->selectedRigidbody() ? drag->selectedRigidbody()->object().name() : "";
    for (int i = 1; i <= frames; ++i) {
      world.input().PushPointerMove(from + (target - from) * (static_cast<float>(i) / frames));
      world.Frame(kFrame);
    }
    world.input().PushPointerUp(target);
    world.Frame(kFrame);
    return grabbed;
  }
  uint64_t PoseHash() const {
    uint64_t h = 1469598103934665603ull;
    for (auto& e : ragdoll->ragdollElements) {
      const Vec3 p = e.Get()->position();
      const Quat q = e.Get()->rotation();
      for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        h = (h ^ bits) * 1099511628211ull;
      }
    }
    return h;
  }
};

// The angle (degrees) between a joint's two bodies' relative rotation now and at rest.
float JointBend(const Quat& restRelative, const Object& part, const Object& parent) {
  const Quat now = parent.rotation().Inverse() * part.rotation();
  const Quat diff = restRelative.Inverse() * now;
  const float w = std::min(1.0f, std::fabs(diff.w));
  return 2 * std::acos(w) * kRad2Deg;
}

}  // namespace

TEST(DollScene, ThrowRepeatsExactly) {
  uint64_t hashes[2];
  for (uint64_t& h : hashes) {
    Doll d;
    ASSERT_NE(d.ragdoll, nullptr);
    d.scene->_SetActiveAction_(0);
    RunFor(d.world, 0.2);
    ASSERT_EQ(d.Throw({0.9f, 0.1f}), "Head");
    RunFor(d.world, 2);
    h = d.PoseHash();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(DollScene, HardThrowsRestWithinFiveSecondsWholeInTheBoxAndInsideTheJointLimits) {
  // Flings in each direction, the hardest the finger can give (across the whole screen at once).
  const Vec2 targets[] = {{0.98f, 0.5f}, {0.02f, 0.5f}, {0.5f, 0.02f}, {0.5f, 0.98f}, {0.98f, 0.02f}};
  for (Vec2 to : targets) {
    SCOPED_TRACE(testing::Message() << "throw to " << to.x << "," << to.y);
    Doll d;
    ASSERT_NE(d.ragdoll, nullptr);
    Object* torso = d.Part("Torso");
    // The rest pose of every joint, before anything moves.
    struct Rest {
      Object* part;
      Object* parent;
      Quat relative;
      float distance;
      float limit;
    };
    std::vector<Rest> rests;
    for (auto& e : d.ragdoll->ragdollElements) {
      Object* part = e.Get();
      if (auto* j = part->GetComponent<CharacterJoint>()) {
        Object* parent = &j->connectedBody.Get()->object();
        rests.push_back({part, parent, parent->rotation().Inverse() * part->rotation(),
                         (part->position() - parent->position()).Length(),
                         std::hypot(std::max(j->swingLimit1, j->swingLimit2), j->twistLimit)});
      }
    }
    ASSERT_EQ(rests.size(), 5u);
    d.scene->_SetActiveAction_(0);
    ASSERT_TRUE(d.ragdoll->dollOn());
    d.world.Frame(kFrame);
    ASSERT_EQ(d.Throw(to, 2), "Head");
    float worstBend = 0;
    for (int step = 0; step < 5 * 60; ++step) {
      d.world.Frame(kFrame);
      for (const Rest& r : rests) {
        // Whole: the joint holds its part at the rest distance from the body.
        ASSERT_NEAR((r.part->position() - r.parent->position()).Length(), r.distance, 0.12f) << r.part->name();
        worstBend = std::max(worstBend, JointBend(r.relative, *r.part, *r.parent) - r.limit);
      }
    }
    EXPECT_LT(worstBend, 8.0f) << "a joint bent past its limits";
    for (auto& e : d.ragdoll->ragdollElements) {
      auto* body = e.Get()->GetComponent<RigidBody>();
      EXPECT_LT(body->velocity().Length(), 0.15f) << e.Get()->name() << " still moves";
      EXPECT_LT(body->angularVelocity().Length(), 0.5f) << e.Get()->name() << " still spins";
      EXPECT_GT(e.Get()->position().y, -0.05f) << e.Get()->name() << " sank into the floor";
      EXPECT_TRUE(d.scene->playBox.Contains(e.Get()->position())) << e.Get()->name() << " left the box";
    }
    nlohmann::json dump;
    d.scene->Dump(dump);
    EXPECT_EQ(dump["rescues"], 0) << "the doll had to be put back";
    (void)torso;
  }
}

TEST(DollScene, ImpactSoundsOnlyAboveMinForceAndNotTwiceWithinTheQuietTime) {
  World world;
  Object* o = world.CreateObject("Part");
  auto* e = o->AddComponent<RagdollElement>();
  e->minForce = 100;
  const float dt = 0.02f;
  RunFor(world, 0.25);  // past the quiet time
  struct Case {
    Vec3 impulse;
    float waitBefore;
    bool sounds;
  };
  const Case cases[] = {
      {{0, 100 * dt * 1.01f, 0}, 0, true},   // just above minForce, upwards
      {{0, 500 * dt, 0}, 0.1f, false},        // hard, but within 0.2 s of the last
      {{0, 100 * dt * 0.99f, 0}, 0.25f, false}, // just under: quiet, and restarts the quiet time
      {{150 * dt, 0, 0}, 0.1f, false},        // sideways and hard, but the soft one restarted it
      {{-150 * dt, 0, 0}, 0.25f, true},       // sideways (either sign) after the quiet time
      {{0, 0, 900 * dt}, 0.25f, false},       // depth does not count
  };
  for (const Case& c : cases) {
    RunFor(world, c.waitBefore);
    EXPECT_EQ(e->Impact(c.impulse, dt), c.sounds) << c.impulse.x << "," << c.impulse.y << "," << c.impulse.z;
  }
}

TEST(DollScene, DollButtonFlipsAndScaleModesLeaveTheFlag) {
  Doll d;
  ASSERT_NE(d.ragdoll, nullptr);
  Object* pufkin = d.scene->pufkin();
  const Vec3 start = pufkin->position();
  const Vec3 headRest = d.Part("Head")->localPosition;
  d.scene->_SetActiveAction_(0);
  EXPECT_TRUE(d.ragdoll->dollOn());
  RunFor(d.world, 1.5);
  d.scene->_SetActiveAction_(0);  // twice: back to the pose where he started
  EXPECT_FALSE(d.ragdoll->dollOn());
  EXPECT_LT((pufkin->position() - start).Length(), 1e-4f);
  EXPECT_LT((d.Part("Head")->localPosition - headRest).Length(), 1e-3f);

  d.scene->_SetActiveAction_(0);  // doll
  d.scene->_SetActiveAction_(1);  // grow: posed again, the flag stays on
  EXPECT_FALSE(d.ragdoll->dollOn());
  EXPECT_TRUE(d.ragdoll->isGrabOn());
  EXPECT_FLOAT_EQ(PufkinScale::Instance.Get()->scaleMult, PufkinScale::kGrow);
  d.scene->_SetActiveAction_(0);  // only flips the flag back: he stays posed
  EXPECT_FALSE(d.ragdoll->dollOn());
  EXPECT_FLOAT_EQ(PufkinScale::Instance.Get()->scaleMult, 0);
  d.scene->_SetActiveAction_(0);  // now the doll again
  EXPECT_TRUE(d.ragdoll->dollOn());
}

TEST(DollScene, GrabbingEmptySpaceGrabsNothingAndTheSidewaysPullIsBounded) {
  Doll d;
  ASSERT_NE(d.ragdoll, nullptr);
  d.scene->_SetActiveAction_(0);
  d.world.Frame(kFrame);
  auto* drag = Camera::Main(d.world)->object().GetComponent<DragRigidbody>();
  ASSERT_NE(drag, nullptr);
  EXPECT_FALSE(drag->Grab({20, 520}));  // the wallpaper in the corner: a wall shape, no body
  EXPECT_EQ(drag->selectedRigidbody(), nullptr);
  ASSERT_TRUE(drag->Grab(d.HeadOnScreen()));
  EXPECT_EQ(&drag->selectedRigidbody()->object(), d.Part("Head"));
  const Vec3 far = d.Part("Head")->position() + Vec3{40, -40, 40};
  const Vec3 v = drag->PullVelocity(far, d.Part("Head")->position(), 0.02f);
  EXPECT_FLOAT_EQ(v.x, drag->maxVelocity);
  EXPECT_FLOAT_EQ(v.y, -drag->maxVelocity);
  EXPECT_GT(v.z, drag->maxVelocity);  // depth is not bounded
}

TEST(Scaling, APartGrowsAndShrinksOnlyStrictlyInsideItsBounds) {
  World world;
  Object* o = world.CreateObject("Arm");
  auto* s = o->AddComponent<Scalable>();
  s->minScale = 0.5f;
  s->maxScale = 2.0f;
  struct Case {
    float start, mult;
    bool changes;
  };
  const Case cases[] = {
      {1.0f, PufkinScale::kGrow, true},     {1.975f, PufkinScale::kGrow, true},
      {1.99f, PufkinScale::kGrow, false},   {0.51f, PufkinScale::kShrink, true},
      {0.505f, PufkinScale::kShrink, false}, {1.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    o->localScale = Vec3::One() * c.start;
    EXPECT_EQ(s->ScaleStep(c.mult), c.changes) << c.start << " x " << c.mult;
    const float expect = c.changes ? c.start * c.mult : c.start;
    EXPECT_FLOAT_EQ(o->localScale.x, expect);
    EXPECT_FLOAT_EQ(o->localScale.z, expect);
  }
  // Held long enough, growing stops at the last step inside the bound.
  o->localScale = Vec3::One();
  for (int i = 0; i < 500; ++i) s->ScaleStep(PufkinScale::kGrow);
  EXPECT_LT(o->localScale.x, 2.0f);
  EXPECT_GE(o->localScale.x * PufkinScale::kGrow, 2.0f);

  auto* scale = world.CreateObject("Scale")->AddComponent<PufkinScale>();
  scale->_SetScaleFactor_(-1);
  EXPECT_FLOAT_EQ(scale->scaleMult, PufkinScale::kShrink);
  scale->_SetScaleFactor_(7);
  EXPECT_FLOAT_EQ(scale->scaleMult, 0);
}
