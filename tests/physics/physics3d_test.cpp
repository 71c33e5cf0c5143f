// The 3D world as scenes use it: falling and resting, triggers, impacts, joints, rays and pointer
// presses from the camera, run-time removal of rag-doll parts, repeatable runs.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/rigid_body.h"
#include "tests/physics/physics_test_util.h"

using namespace pk;
using namespace pk::test;

namespace {

// topY is the height of the upper surface, not of the centre: with topY = -5 the box is centred at
// -6 and reaches from -7 to -5. It has no body, so it stays put under any gravity.
Object* MakeFloor(World& w, float topY = 0) {
  Object* floor = w.CreateObject("Floor");
  floor->SetTag("floor");
  floor->localPosition = {0, topY - 1, 0};
  floor->AddComponent<BoxCollider>()->size = {40, 2, 40};  // thick: thin floors let fast bodies through
  return floor;
}

// The ball gets a dynamic body with default settings. Tests that need it floating, held or heavier
// change the body before they run the first frames.
Object* MakeBall(World& w, Vec3 pos, float radius = 0.5f, const char* tag = "ball") {
  Object* ball = w.CreateObject("Ball");
  ball->SetTag(tag);
  ball->localPosition = pos;
  ball->AddComponent<SphereCollider>()->radius = radius;
  ball->AddComponent<RigidBody>();
  return ball;
}

// Drops a ball with nothing below it and returns its vertical speed. Each frame lasts exactly one
// fixed step, so the number of frames is the number of physics steps.
float VelocityAfter(Vec3 gravity, int steps) {
  World w;
  // For the default value gravity is deliberately left unset, so that case checks what a new world
  // starts with and not what SetGravity stores.
  if (gravity.y != Physics3D::kDefaultGravity.y) w.EnsureService<Physics3D>().SetGravity(gravity);
  Object* ball = MakeBall(w, {0, 100, 0});
  for (int i = 0; i < steps; ++i) w.Frame(kFixedStepMicros);
  return ball->GetComponent<RigidBody>()->velocity().y;
}

TEST(Physics3D, FallsWithTheSceneGravity) {
  // Default and the room's (0, -20, 0): after 10 steps of 0.02 s the speed is g * 0.2 s.
  EXPECT_NEAR(VelocityAfter(Physics3D::kDefaultGravity, 10), -9.81f * 0.2f, 0.05f);
  EXPECT_NEAR(VelocityAfter({0, -20, 0}, 10), -20 * 0.2f, 0.05f);
  EXPECT_NEAR(VelocityAfter({0, -50, 0}, 10), -50 * 0.2f, 0.1f);
}

TEST(Physics3D, BodyComesToRestOnTheFloorAndItsObjectFollows) {
  World w;
  w.EnsureService<Physics3D>().SetGravity({0, -20, 0});
  MakeFloor(w);
  Object* ball = MakeBall(w, {0, 5, 0});
  RunSeconds(w, 3);
  // The floor's top is at 0, so the centre rests one radius above it.
  EXPECT_NEAR(ball->position().y, 0.5f, 0.05f);
  EXPECT_LT(ball->GetComponent<RigidBody>()->velocity().Length(), 0.05f);
  // A child object of a body rides along with it.
  Object* child = w.CreateObject("Child", ball);
  child->localPosition = {0, 1, 0};
  RunFrames(w, 2);
  // The child has neither shape nor body; its height is the ball's resting 0.5 plus its own offset
  // of 1.
  EXPECT_NEAR(child->position().y, 1.5f, 0.05f);
}

// One body floats because gravity is off for it, the other because it is kinematic. Both must stay
// at exactly 5 for a second, so the comparison allows no drift.
TEST(Physics3D, GravityCanBeSwitchedOffPerBodyAndKinematicBodiesStay) {
  World w;
  Object* floating = MakeBall(w, {0, 5, 0});
  floating->GetComponent<RigidBody>()->useGravity = false;
  Object* held = MakeBall(w, {3, 5, 0});
  auto* heldBody = held->GetComponent<RigidBody>();
  heldBody->isKinematic = true;
  RunSeconds(w, 1);
  EXPECT_FLOAT_EQ(floating->position().y, 5);
  EXPECT_FLOAT_EQ(held->position().y, 5);
  // Let go: the kinematic flag can flip at any time (the runner drops Pufkin this way).
  heldBody->isKinematic = false;
  RunSeconds(w, 0.5f);
  // Half a second of default gravity drops it by about 1.2, to roughly 3.8. Staying at 5 would
  // mean that the flag is read once, when the body is made.
  EXPECT_LT(held->position().y, 4);
}

TEST(Physics3D, OrdinaryForceActsForOneStepAndTorqueTurns) {
  World w;
  Object* ball = MakeBall(w, {0, 0, 0});
  auto* body = ball->GetComponent<RigidBody>();
  body->useGravity = false;
  body->mass = 2;
  RunFrames(w, 2);
  // If the force stayed on for the whole half second, the speed would be 25 m/s and not 1.
  body->AddForce({0, 100, 0});  // 100 N on 2 kg for 0.02 s: 1 m/s
  body->AddTorque({0, 0, 5});
  RunSeconds(w, 0.5f);
  EXPECT_NEAR(body->velocity().y, 1.0f, 1e-3f);
  EXPECT_GT(body->angularVelocity().z, 0.1f);
  body->AddForce({0, 0, 3}, ForceMode::VelocityChange);
  // No frame runs between the call and this check, so the change must show at once. It also
  // ignores the mass of 2: an impulse of the same size would give 1.5.
  EXPECT_NEAR(body->velocity().z, 3, 1e-4f);
}

// Both objects are moved by setting localPosition, without telling the physics. The rays then
// check that the shapes arrived at the new places and that the old one is empty.
TEST(Physics3D, KinematicBodyAndStaticShapeFollowTheirObjects) {
  World w;
  MakeCamera(w, {0, 0, -10});
  Object* mover = MakeBall(w, {0, 0, 0});
  mover->GetComponent<RigidBody>()->isKinematic = true;
  Object* wall = w.CreateObject("Wall");
  wall->AddComponent<BoxCollider>();
  wall->localPosition = {5, 0, 0};
  RunFrames(w, 2);
  mover->localPosition = {0, 3, 0};
  wall->localPosition = {-4, 0, 0};
  RunFrames(w, 2);
  auto& physics = w.EnsureService<Physics3D>();
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast({{0, 3, -10}, {0, 0, 1}}, 100, hit));
  EXPECT_EQ(hit.object, mover);
  ASSERT_TRUE(physics.Raycast({{-4, 0, -10}, {0, 0, 1}}, 100, hit));
  EXPECT_EQ(hit.object, wall);
  // The ray starts at z = -10 and meets the front face of the unit box at z = -0.5.
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_FALSE(physics.Raycast({{5, 0, -10}, {0, 0, 1}}, 100, hit));
}

// No frame runs between a change of scale and the ray after it, so the query itself has to take in
// the new scale.
TEST(Physics3D, ScaleOfTheObjectIsHonouredWhenItChanges) {
  World w;
  Object* part = w.CreateObject("Part");
  part->AddComponent<SphereCollider>()->radius = 0.5f;
  auto& physics = w.EnsureService<Physics3D>();
  RaycastHit hit;
  // At x = 0.8 the ray misses a sphere of radius 0.5 but hits it once scale 2 makes the radius 1.
  Ray offCentre{{0.8f, 0, -10}, {0, 0, 1}};
  RunFrames(w, 1);
  EXPECT_FALSE(physics.Raycast(offCentre, 100, hit));
  part->localScale = {2, 2, 2};  // a doll part grows
  EXPECT_TRUE(physics.Raycast(offCentre, 100, hit));
  part->localScale = {0, 0, 0};  // hidden by scale 0: nothing to hit
  EXPECT_FALSE(physics.Raycast({{0, 0, -10}, {0, 0, 1}}, 100, hit));
  part->localScale = {1, 1, 1};
  EXPECT_TRUE(physics.Raycast({{0, 0, -10}, {0, 0, 1}}, 100, hit));
}

// A ball thrown through a trigger box: how the trigger's side is set up, and what both sides hear.
struct TriggerCase {
  // Also used as the suffix of the test's name, so it must be unique and hold only characters
  // gtest accepts there: letters, digits and underscores.
  const char* name;
  bool disableShape;
  bool deactivateObject;
  // Stands for the exits as well: whoever enters also leaves within the run.
  int expectedEntries;
};

class TriggerPassage : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerPassage, ReportsOneEntryAndExitOrNone) {
  const TriggerCase& tc = GetParam();
  World w;
  Object* zone = w.CreateObject("Zone");
  zone->SetTag("destroyer");
  auto* shape = zone->AddComponent<BoxCollider>();
  shape->size = {2, 2, 2};
  shape->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactRecorder>();
  Object* ball = MakeBall(w, {-5, 0, 0}, 0.3f);
  auto* ballLog = ball->AddComponent<ContactRecorder>();
  auto* body = ball->GetComponent<RigidBody>();
  body->useGravity = false;
  body->SetVelocity({5, 0, 0});
  // The zone is switched off after everything is set up but before the first frame, so the physics
  // never steps with it live.
  if (tc.disableShape) shape->SetEnabled(false);
  if (tc.deactivateObject) zone->SetActive(false);
  RunSeconds(w, 2.5f);
  EXPECT_GT(ball->position().x, 4);  // a trigger never stops anything
  EXPECT_EQ(ballLog->Count("enter:destroyer"), tc.expectedEntries);
  EXPECT_EQ(ballLog->Count("exit:destroyer"), tc.expectedEntries);
  EXPECT_EQ(zoneLog->Count("enter:ball"), tc.deactivateObject ? 0 : tc.expectedEntries);
  // Passing through a trigger must not appear as a solid impact either.
  EXPECT_EQ(ballLog->Count("hit:destroyer"), 0);
}

INSTANTIATE_TEST_SUITE_P(Physics3D, TriggerPassage,
                         ::testing::Values(TriggerCase{"Enabled", false, false, 1},
                                           TriggerCase{"ShapeDisabled", true, false, 0},
                                           TriggerCase{"ObjectInactive", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither object has a body and the food is moved by hand. The log grows through the whole test,
// so each comparison covers all that went before it.
TEST(Physics3D, TriggerSwitchedOffInsideGoesQuietAndAnotherEntryCountsAgain) {
  World w;
  Object* mouth = w.CreateObject("Mouth");
  mouth->SetTag("mouth");
  auto* shape = mouth->AddComponent<SphereCollider>();
  shape->isTrigger = true;
  Object* food = w.CreateObject("Food");  // moved by hand, no body
  food->AddComponent<BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
  auto* log = food->AddComponent<ContactRecorder>();
  food->localPosition = {3, 0, 0};
  RunFrames(w, 3);
  food->localPosition = {0, 0, 0};
  RunFrames(w, 3);
  EXPECT_EQ(log->log, (std::vector<std::string>{"enter:mouth"}));
  shape->SetEnabled(false);
  RunFrames(w, 3);
  // Switching the trigger off while the food is inside adds nothing, not even an exit. Code that
  // counts entries against exits must allow for this.
  EXPECT_EQ(log->log.size(), 1u);
  shape->SetEnabled(true);
  RunFrames(w, 3);
  food->localPosition = {3, 0, 0};
  RunFrames(w, 3);
  // The second entry comes from switching the shape on again with the food still inside; the one
  // exit comes from moving the food away. Two entries therefore stand against one exit.
  EXPECT_EQ(log->log, (std::vector<std::string>{"enter:mouth", "enter:mouth", "exit:mouth"}));
}

// Shoots a ball at the floor and returns the first impact as the ball recorded it. Gravity is off,
// so the ball crosses the gap of 0.5 at constant speed and hits with exactly the speed asked for.
// Even at 1 m/s it arrives halfway through the second.
ContactEvent ImpactAt(float speed) {
  World w;
  MakeFloor(w);
  Object* ball = MakeBall(w, {0, 1.0f, 0});
  auto* body = ball->GetComponent<RigidBody>();
  body->useGravity = false;
  body->SetVelocity({0, -speed, 0});
  auto* log = ball->AddComponent<ContactRecorder>();
  auto* floorLog = w.FindWithTag("floor")->AddComponent<ContactRecorder>();
  RunSeconds(w, 1);
  EXPECT_EQ(log->Count("hit:floor"), 1) << speed;
  EXPECT_EQ(floorLog->Count("hit:ball"), 1) << speed;
  // Resting height is 0.5, so a fast ball may sink in by at most 0.1 and must not come out below
  // the floor.
  EXPECT_GE(ball->position().y, 0.4f) << speed;
  // With no impact the caller gets an empty event and fails its own checks, where front() on an
  // empty vector would be undefined behaviour.
  return log->collisions.empty() ? ContactEvent{} : log->collisions.front();
}

// Each speed must give a larger impulse than the one before. At 10 m/s, for example, the impulse
// must lie within 2.7 of 10: a quarter of the speed plus 0.2.
TEST(Physics3D, CollisionImpulseGrowsWithImpactSpeed) {
  float last = 0;
  for (float speed : {1.0f, 4.0f, 10.0f, 20.0f}) {
    ContactEvent e = ImpactAt(speed);
    EXPECT_GT(e.impulse, last) << speed;
    // A 1 kg ball stopped dead takes about its momentum.
    EXPECT_NEAR(e.impulse, speed, speed * 0.25f + 0.2f) << speed;
    EXPECT_GT(e.normal.y, 0.9f) << "the floor pushes the ball up";
    // The floor stands still and the ball moves at -speed, so floor minus ball is +speed. Taking
    // the difference the other way round would flip the sign.
    EXPECT_NEAR(e.relativeVelocity.y, speed, 0.5f) << "floor's velocity relative to the ball";
    EXPECT_NEAR(e.point.y, 0, 0.1f);
    last = e.impulse;
  }
}

// A limb hanging from a fixed shoulder, pushed hard sideways.
float MaxSwingDegrees(float limit) {
  World w;
  w.EnsureService<Physics3D>().SetGravity({0, -20, 0});
  Object* shoulder = w.CreateObject("Shoulder");
  shoulder->AddComponent<BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
  // Kinematic, so neither gravity nor the pull of the arm moves it and the pivot stays at the
  // world's origin.
  shoulder->AddComponent<RigidBody>()->isKinematic = true;
  Object* arm = w.CreateObject("Arm");
  arm->localPosition = {0, -0.6f, 0};
  auto* capsule = arm->AddComponent<CapsuleCollider>();
  capsule->radius = 0.1f;
  capsule->height = 1;
  auto* armBody = arm->AddComponent<RigidBody>();
  {
    auto* joint = arm->AddComponent<CharacterJoint>();
    joint->connectedBody = shoulder->GetComponent<RigidBody>();
    // The arm's centre is at y = -0.6, so this anchor puts the pivot at the origin, in the middle
    // of the shoulder.
    joint->anchor = {0, 0.6f, 0};
    // The twist axis runs along the arm and the swing axis across it. All three limits get the
    // same value, so the direction of the push does not decide which one is tested.
    joint->axis = {0, 1, 0};
    joint->swingAxis = {1, 0, 0};
    joint->swingLimit1 = limit;
    joint->swingLimit2 = limit;
    joint->twistLimit = limit;
  }
  float maxSwing = 0;
  float maxStretch = 0;
  for (int i = 0; i < 120; ++i) {
    // Repeated before every step because an ordinary force lasts for one step. The push is about
    // 63 sideways against a weight of 20 for mass 1, which balances near 72 degrees if no limit
    // holds the arm back.
    armBody->AddForce({60, 0, 20});
    w.Frame(kFixedStepMicros);
    Vec3 down = arm->rotation() * Vec3{0, -1, 0};
    // For an arm hanging straight down, down.y is -1 and the angle is 0. Rounding can take the
    // cosine just past 1, where acos gives NaN, hence the clamp.
    maxSwing = std::max(maxSwing, std::acos(std::clamp(-down.y, -1.0f, 1.0f)) * kRad2Deg);
    Vec3 top = arm->TransformPoint({0, 0.6f, 0});
    // The pivot is the origin, so the distance of the arm's upper end from the origin is how far
    // the joint has been pulled apart.
    maxStretch = std::max(maxStretch, top.Length());
  }
  {
    EXPECT_LT(maxStretch, 0.05f) << "the limb stays on its pivot";
  }
  return maxSwing;
}

// The loose run is the control: the same push takes the arm past 60 degrees, so staying near 30 is
// the joint's work. The lower bound of 25.5 rules out a joint that holds the arm too stiffly.
TEST(Physics3D, ConeTwistJointHoldsItsLimit) {
  EXPECT_GT(MaxSwingDegrees(80), 60) << "the push alone swings it far";
  float held = MaxSwingDegrees(30);
  EXPECT_LE(held, 30.5f) << "never past the limit, even in a hard swing";
  EXPECT_GT(held, 30 * 0.85f) << "and it does come close to it";
}

TEST(Physics3D, RayFromTheCameraHitsTheNearestEnabledShape) {
  World w;
  Object* camObj = MakeCamera(w, {0, 1, -10});
  Camera* cam = camObj->GetComponent<Camera>();
  Object* nearBox = w.CreateObject("Near");
  nearBox->localPosition = {1, 2, 0};
  auto* nearShape = nearBox->AddComponent<BoxCollider>();
  Object* farBall = w.CreateObject("Far");
  farBall->localPosition = {2, 3, 10};  // on the same line from the camera, twice as far
  auto* farShape = farBall->AddComponent<SphereCollider>();
  farShape->isTrigger = true;  // touch zones are triggers and must be hit too
  RunFrames(w, 1);
  auto& physics = w.EnsureService<Physics3D>();
  Vec3 screen = cam->WorldToScreenPoint(nearBox->position());
  // Going to the screen and back gives the ray a real press would use, through the centre of the
  // near box.
  Ray ray = cam->ScreenPointToRay({screen.x, screen.y});
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast(ray, 1000, hit));
  EXPECT_EQ(hit.object, nearBox);
  EXPECT_EQ(hit.collider, nearShape);
  // The centres are √102, about 10.1, apart, and the ray stops at the box's front about half a
  // unit earlier. The tolerance covers the slant.
  EXPECT_NEAR(hit.distance, Distance(camObj->position(), nearBox->position()) - 0.5f * std::sqrt(1 + 1.0f / 100 + 4.0f / 100) * 1.0f, 0.2f);
  // Point and distance must describe the same spot on the ray.
  EXPECT_LT(Distance(hit.point, ray.At(hit.distance)), 1e-3f);

  nearShape->SetEnabled(false);
  ASSERT_TRUE(physics.Raycast(ray, 1000, hit));
  EXPECT_EQ(hit.object, farBall);
  // With the near box off, the trigger ball is all that is left on the line, so leaving out
  // triggers must find nothing.
  EXPECT_FALSE(physics.Raycast(ray, 1000, hit, /*hitTriggers=*/false));
  // The ball is about 20 away, far beyond a reach of 5.
  EXPECT_FALSE(physics.Raycast(ray, 5, hit)) << "beyond the distance";
  farBall->SetActive(false);
  EXPECT_FALSE(physics.Raycast(ray, 1000, hit));
}

// Presses the same pixel twice, first with the shape on and then with it off. The count must stay
// at 1, and a working first press shows that the pixel does lie on the shape.
TEST(Physics3D, PointerPressOnAShapeReachesItsComponents) {
  World w;
  Camera* cam = MakeCamera(w, {0, 0, -10})->GetComponent<Camera>();
  Object* zone = w.CreateObject("TouchZone");
  zone->localPosition = {0.5f, -1, 0};
  auto* shape = zone->AddComponent<SphereCollider>();
  auto* log = zone->AddComponent<ContactRecorder>();
  RunFrames(w, 1);
  Vec3 px = cam->WorldToScreenPoint(zone->position());
  w.input().PushPointerDown({px.x, px.y});
  w.Frame(kFrameMicros);
  w.input().PushPointerUp({px.x, px.y});
  w.Frame(kFrameMicros);
  EXPECT_EQ(log->pointerDowns, 1);
  EXPECT_EQ(w.EnsureService<Physics3D>().HitPriority(), 10);

  shape->SetEnabled(false);
  w.input().PushPointerDown({px.x, px.y});
  w.Frame(kFrameMicros);
  w.input().PushPointerUp({px.x, px.y});
  w.Frame(kFrameMicros);
  EXPECT_EQ(log->pointerDowns, 1) << "a disabled shape is never hit";
}

// A small rag doll: a root with its own body and capsule, two limbs with bodies and joints, and a
// touch zone on the chest without a body of its own.
struct Doll {
  Object* root;
  Object* chest;
  Object* arm;
  Object* zone;
};

// Builds the chain root, chest, arm, with a body on each and a joint from each part to the one
// above it: three bodies and two joints. The touch zone hangs under the chest without a body.
Doll MakeDoll(World& w, Vec3 at) {
  Doll d;
  d.root = w.CreateObject("Pufkin");
  d.root->localPosition = at;
  d.root->AddComponent<CapsuleCollider>();
  d.root->AddComponent<RigidBody>();
  d.chest = w.CreateObject("Chest", d.root);
  d.chest->localPosition = {0, 0.5f, 0};
  d.chest->AddComponent<BoxCollider>()->size = {0.6f, 0.6f, 0.4f};
  auto* chestBody = d.chest->AddComponent<RigidBody>();
  d.arm = w.CreateObject("Arm", d.chest);
  d.arm->localPosition = {0.6f, 0, 0};
  auto* armShape = d.arm->AddComponent<CapsuleCollider>();
  armShape->radius = 0.1f;
  armShape->height = 0.6f;
  armShape->direction = 0;
  d.arm->AddComponent<RigidBody>();
  auto* joint = d.arm->AddComponent<CharacterJoint>();
  joint->connectedBody = chestBody;
  // The arm's centre is 0.6 to the side of the chest's, so this anchor lies at x = 0.3, on the
  // side face of the chest's box.
  joint->anchor = {-0.3f, 0, 0};
  auto* hip = d.chest->AddComponent<CharacterJoint>();
  hip->connectedBody = d.root->GetComponent<RigidBody>();
  d.zone = w.CreateObject("ZoneBelly", d.chest);
  d.zone->SetTag("zone");
  auto* zoneShape = d.zone->AddComponent<SphereCollider>();
  zoneShape->radius = 0.2f;
  zoneShape->isTrigger = true;
  return d;
}

// First takes all joints and bodies off the doll and checks that nothing falls any more, then
// moves the root by hand and checks that a ray and a trigger find the parts in their new places.
TEST(Physics3D, StrippingTheRagDollLeavesAnAnimatedFigureWithWorkingShapes) {
  World w;
  w.EnsureService<Physics3D>().SetGravity({0, -20, 0});
  MakeFloor(w, -5);
  Doll d = MakeDoll(w, {0, 0, 0});
  auto& physics = w.EnsureService<Physics3D>();
  RunFrames(w, 2);
  EXPECT_EQ(physics.jointCount(), 2u);
  EXPECT_TRUE(d.arm->GetComponent<CharacterJoint>()->isConnected());
  // What the room does right after creating him: joints and bodies of the parts, then the root's
  // body and capsule.
  std::vector<CharacterJoint*> joints;
  d.root->GetComponentsInChildren<CharacterJoint>(joints);
  // Joints go before the bodies they connect, so no joint is left pointing at a body that is gone.
  // The pointers are gathered into a list first, so nothing is removed during the search.
  for (auto* j : joints) w.Destroy(j);
  std::vector<RigidBody*> bodies;
  d.root->GetComponentsInChildren<RigidBody>(bodies);
  for (auto* b : bodies) w.Destroy(b);
  w.Destroy(d.root->GetComponent<CapsuleCollider>());
  RunFrames(w, 1);
  // Taken after the frame that follows the removal, so that the exact comparison below starts from
  // the stripped doll. With a body left, a second at gravity 20 would move the arm by units, not
  // by rounding.
  Vec3 armAt = d.arm->position();
  RunSeconds(w, 1);
  EXPECT_EQ(physics.jointCount(), 0u);
  EXPECT_EQ(physics.bodyCount(), 0u);
  EXPECT_EQ(d.arm->position(), armAt) << "no body left to fall";
  EXPECT_NE(d.arm->GetComponent<CapsuleCollider>(), nullptr);

  // The parts' shapes now follow the animated objects, and still take presses and triggers.
  d.root->localPosition = {3, 0, 0};
  RaycastHit hit;
  // No frame runs after the root is moved, so the ray has to find the arm's shape at the new place
  // by itself.
  ASSERT_TRUE(physics.Raycast({d.arm->position() + Vec3{0, 0, -5}, {0, 0, 1}}, 100, hit));
  EXPECT_EQ(hit.object, d.arm);
  auto* zoneLog = d.zone->AddComponent<ContactRecorder>();
  Object* food = w.CreateObject("Food");
  food->SetTag("food");
  food->AddComponent<SphereCollider>()->radius = 0.1f;
  // Food and zone are both without a body here, yet the zone must still hear the entry.
  food->localPosition = d.zone->position();
  RunFrames(w, 3);
  EXPECT_EQ(zoneLog->Count("enter:food"), 1);
}

TEST(Physics3D, RemovingOneJointOrBodyKeepsTheRestOfTheDollPhysical) {
  World w;
  MakeFloor(w, -5);
  Doll d = MakeDoll(w, {0, 0, 0});
  auto& physics = w.EnsureService<Physics3D>();
  RunFrames(w, 1);
  // The runner keeps only the root's body: the chest's and arm's shapes join it.
  w.Destroy(d.arm->GetComponent<CharacterJoint>());
  w.Destroy(d.chest->GetComponent<CharacterJoint>());
  w.Destroy(d.arm->GetComponent<RigidBody>());
  w.Destroy(d.chest->GetComponent<RigidBody>());
  RunFrames(w, 3);
  EXPECT_EQ(physics.bodyCount(), 1u);
  auto* rootBody = d.root->GetComponent<RigidBody>();
  // A shape without a body of its own belongs to the nearest body above it in the tree; with the
  // chest's body gone too, that is the root's.
  EXPECT_EQ(d.arm->GetComponent<CapsuleCollider>()->attachedRigidbody(), rootBody);
  Vec3 armOffset = d.arm->position() - d.root->position();
  RunSeconds(w, 2);
  // It fell as one body onto the floor (the capsule's bottom, 1 below the root, rests on y = -5).
  EXPECT_NEAR(d.root->position().y, -4, 0.1f);
  // The arm has no joint any more, so it keeps its place because its shape is part of the root's
  // body. The margin allows a slight tilt on landing.
  EXPECT_LT(Distance(d.arm->position() - d.root->position(), armOffset), 0.2f);
}

// Lets a doll and 20 balls tumble onto a floor and returns a hash of all their poses. The world's
// seed is fixed and spin takes no part in the random draws, so runs with different spin start from
// the same places and speeds.
uint64_t RunDollAndBalls(int steps, float spin) {
  World w(7);
  w.EnsureService<Physics3D>().SetGravity({0, -20, 0});
  MakeFloor(w, -3);
  MakeDoll(w, {0, 2, 0});
  std::vector<Object*> balls;
  for (int i = 0; i < 20; ++i) {
    // The draws stand in braced lists, which are evaluated from left to right, so each ball gets
    // its numbers in the same order with every compiler.
    Object* b = MakeBall(w, {w.random().Range(-3.0f, 3.0f), w.random().Range(0.0f, 6.0f), w.random().Range(-3.0f, 3.0f)}, 0.25f);
    b->GetComponent<RigidBody>()->SetVelocity({w.random().Range(-5.0f, 5.0f), 0, w.random().Range(-5.0f, 5.0f)});
    b->GetComponent<RigidBody>()->SetAngularVelocity({0, spin, 0});
    balls.push_back(b);
  }
  for (int i = 0; i < steps; ++i) w.Frame(kFrameMicros);
  uint64_t h = 1469598103934665603ull;
  std::vector<RigidBody*> bodies;
  w.FindObjectsOfType<RigidBody>(bodies);
  // Covers the doll's three bodies as well as the balls. The hash depends on the order in which
  // the search returns them, so that order has to be repeatable too.
  for (RigidBody* b : bodies) {
    Vec3 p = b->object().position();
    Quat q = b->object().rotation();
    float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    h = HashFloats(h, v, 7);
  }
  return h;
}

// Equal runs must match exactly, without tolerance, so any dependence on addresses, clocks or
// uninitialised memory that reaches a pose would fail here.
TEST(Physics3D, SameInputsGiveTheSamePoses) {
  uint64_t a = RunDollAndBalls(240, 1);
  EXPECT_EQ(a, RunDollAndBalls(240, 1));
  EXPECT_NE(a, RunDollAndBalls(240, 1.5f)) << "the hash does see the poses";
}

TEST(Physics3D, WorldTearDownWithLiveBodiesAndJointsIsClean) {
  // Bodies, shapes and joints still in the physics world when the whole world goes (ASan checks).
  auto w = std::make_unique<World>();
  MakeDoll(*w, {0, 0, 0});
  RunFrames(*w, 2);
  // The doll is not taken apart first, so the world's destructor alone has to release joints,
  // shapes and bodies in an order that works.
  w.reset();
  SUCCEED();
}

}  // namespace
