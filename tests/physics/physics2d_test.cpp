// The 2D world as the feeding, shower and arcade games use it: trigger zones with tags entered by
// dragged or moving shapes, shape bounds, bodies with a velocity, pointer presses on 2D shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigid_body2d.h"
#include "tests/physics/physics_test_util.h"

using namespace pk;
using namespace pk::test;

namespace {

// A trigger without a body, so it stays where it is put. The recorder names the other side's tag,
// which is why entries read "enter2d:mouth" and the tag must not change without the tests'
// strings.
Object* MakeMouth(World& w, Vec3 at) {
  Object* mouth = w.CreateObject("MouthZone");
  mouth->SetTag("mouth");
  mouth->localPosition = at;
  auto* zone = mouth->AddComponent<CircleCollider2D>();
  zone->radius = 0.3f;
  zone->isTrigger = true;
  return mouth;
}

// Food may carry a kinematic body or a bare shape. In the second case neither side of the contact
// has a body, and the entry must be reported all the same.
enum class Dragged { KinematicBody, NoBody };

class DraggedFood : public ::testing::TestWithParam<Dragged> {};

// The food slides from x = 3 to -2.9 in steps of 0.1, so it passes right through the mouth. Half
// its width (0.2) and the mouth's radius (0.3) make them overlap between x = 0.5 and -0.5, which
// leaves enough frames after that for the exit to be logged.
TEST_P(DraggedFood, EntersTheMouthOnceWhileDraggedAndAgainAfterLeaving) {
  World w;
  MakeMouth(w, {0, 1, 0});  // the mouth is at another depth than the food: z does not count
  Object* food = w.CreateObject("Food");
  food->SetTag("food");
  food->localPosition = {3, 1, -2};
  auto* shape = food->AddComponent<BoxCollider2D>();
  shape->size = {0.4f, 0.4f};
  shape->isTrigger = true;
  if (GetParam() == Dragged::KinematicBody) {
    auto* body = food->AddComponent<RigidBody2D>();
    body->isKinematic = true;
  }
  auto* log = food->AddComponent<ContactRecorder>();
  // The finger drags it left, setting its position every frame.
  int enteredAtFrame = -1;
  for (int i = 0; i < 60; ++i) {
    food->SetPosition({3 - i * 0.1f, 1, -2});
    w.Frame(kFrameMicros);
    // Keeps the first frame that shows the entry: once the value is no longer negative, later
    // frames leave it alone.
    if (enteredAtFrame < 0 && log->Count("enter2d:mouth") > 0) enteredAtFrame = i;
  }
  EXPECT_EQ(log->Count("enter2d:mouth"), 1);
  EXPECT_EQ(log->Count("exit2d:mouth"), 1);
  // Edges meet at x = 0.5 (frame 25); contacts come with the next physics step.
  EXPECT_GE(enteredAtFrame, 25);
  // The few frames of slack cover the wait for that step; a later entry would mean the contact
  // lags behind the finger.
  EXPECT_LE(enteredAtFrame, 28);
  EXPECT_NEAR(food->position().x, 3 - 59 * 0.1f, 1e-4f) << "physics never fights the finger";
  // Back into the mouth after a refusal: a new entry.
  food->SetPosition({0, 1, -2});
  // The log is not cleared between the two passes, so the new entry brings the count to 2.
  RunFrames(w, 3);
  EXPECT_EQ(log->Count("enter2d:mouth"), 2);
}

INSTANTIATE_TEST_SUITE_P(Physics2D, DraggedFood, ::testing::Values(Dragged::KinematicBody, Dragged::NoBody),
                         [](const auto& info) {
                           return std::string(info.param == Dragged::KinematicBody ? "KinematicBody" : "NoBody");
                         });

// The candy lies right on the mouth from the start, so its enabled flag and its scale are all that
// can keep the mouth's log empty.
TEST(Physics2D, SwitchedOffOrZeroSizedShapesNeverTrigger) {
  World w;
  Object* mouth = MakeMouth(w, {0, 0, 0});
  auto* mouthLog = mouth->AddComponent<ContactRecorder>();
  Object* candy = w.CreateObject("Candy");
  candy->SetTag("spinner");
  auto* shape = candy->AddComponent<CircleCollider2D>();
  shape->isTrigger = true;
  // Switched off before the first frame, so no physics step has seen it live and no leftover
  // contact can reach the log.
  shape->SetEnabled(false);  // a collected lollipop switches its trigger off
  RunFrames(w, 5);
  EXPECT_TRUE(mouthLog->log.empty());
  // A food appears with scale 0 and grows in: it counts only once it has a size.
  shape->SetEnabled(true);
  candy->localScale = {0, 0, 0};
  RunFrames(w, 5);
  EXPECT_TRUE(mouthLog->log.empty());
  candy->localScale = {1, 1, 1};
  RunFrames(w, 3);
  // Comparing the whole log also shows that neither regrowing nor switching on added a second
  // entry or an exit.
  EXPECT_EQ(mouthLog->log, (std::vector<std::string>{"enter2d:spinner"}));
}

TEST(Physics2D, BoundsFollowTheObjectsPlaceScaleAndTurn) {
  World w;
  Object* bear = w.CreateObject("BearCollider");
  bear->localPosition = {1, 2, 5};
  bear->localScale = {2, 2, 1};
  auto* body = bear->AddComponent<PolygonCollider2D>();
  // A concave outline of ten points (more than Box2D takes in one polygon).
  body->points = {{-1, -1}, {0, -0.5f}, {1, -1}, {1, 0}, {0.5f, 0.2f}, {1, 1}, {0.2f, 1.2f}, {0, 0.8f}, {-0.2f, 1.2f}, {-1, 1}};
  // Read before any frame has run, so the bounds have to come from the object's current transform
  // and not from a physics step. The points span x -1..1 and y -1..1.2; doubled and moved by (1,
  // 2) that gives x -1..3 and y 0..4.4.
  Bounds b = body->bounds();
  EXPECT_NEAR(b.min.x, -1, 1e-5f);
  EXPECT_NEAR(b.max.x, 3, 1e-5f);
  EXPECT_NEAR(b.min.y, 0, 1e-5f);
  EXPECT_NEAR(b.max.y, 4.4f, 1e-5f);
  EXPECT_TRUE(b.Contains({2, 3, 5})) << "the shower tests the sponge at the shape's own z";
  EXPECT_FALSE(b.Contains({2, 3, 4}));
  // The notch at the top is outside the shape but inside its bounds.
  EXPECT_FALSE(body->OverlapPoint({1, 2 + 2 * 1.1f}));
  // In the outline's own units this is (0, 0.5), below the notch's floor at 0.8, while the point
  // before was (0, 1.1), between that floor and the tips at 1.2.
  EXPECT_TRUE(body->OverlapPoint({1, 2 + 2 * 0.5f}));

  Object* bar = w.CreateObject("Bar");
  bar->localPosition = {-20, 0, 0};
  bar->localRotation = Quat::AngleAxis(90, {0, 0, 1});
  auto* box = bar->AddComponent<BoxCollider2D>();
  box->size = {4, 1};
  box->offset = {1, 0};
  // The quarter turn carries the offset (1, 0) to (0, 1) and swaps the sides, so the box is 1 wide
  // and 4 high around (-20, 1). Turning the size but not the offset would give y -2..2.
  Bounds bb = box->bounds();
  EXPECT_NEAR(bb.min.x, -20.5f, 1e-5f);
  EXPECT_NEAR(bb.max.x, -19.5f, 1e-5f);
  EXPECT_NEAR(bb.min.y, -1, 1e-5f);
  EXPECT_NEAR(bb.max.y, 3, 1e-5f);

  // The concave shape also works as a trigger, through its parts.
  body->isTrigger = true;
  auto* bearLog = bear->AddComponent<ContactRecorder>();
  Object* sponge = w.CreateObject("Sponge");
  sponge->AddComponent<CircleCollider2D>()->radius = 0.05f;
  // The sponge's small radius keeps it clear of the notch's sides. A trigger built from the
  // outline's convex hull would report it here.
  sponge->localPosition = {1, 2 + 2 * 1.1f, 0};  // in the notch
  RunFrames(w, 3);
  EXPECT_TRUE(bearLog->log.empty());
  sponge->localPosition = {1, 2 + 2 * 0.5f, 0};
  RunFrames(w, 3);
  // One entry is expected for the whole outline, however many of its convex parts the sponge
  // touches. "Untagged" is what the recorder gives for an object whose tag was not set.
  EXPECT_EQ(bearLog->Count("enter2d:Untagged"), 1);
}

// The head moves at 2 units a second, 30 degrees off straight up, so each second adds (-1, 1.73)
// to its place. Its shape is a trigger, so the border reports it without stopping it. The apple
// beside it keeps the default gravity scale as a contrast.
TEST(Physics2D, BodiesMoveByVelocityAndFallByGravityScale) {
  World w;
  Object* head = w.CreateObject("Head");
  auto* body = head->AddComponent<RigidBody2D>();
  body->gravityScale = 0;
  head->AddComponent<CircleCollider2D>()->isTrigger = true;
  auto* log = head->AddComponent<ContactRecorder>();
  float heading = 30;  // degrees; the snake moves along (-sin z, cos z)
  head->localRotation = Quat::AngleAxis(heading, {0, 0, 1});
  body->SetVelocity({-std::sin(heading * kDeg2Rad) * 2, std::cos(heading * kDeg2Rad) * 2});
  Object* border = w.CreateObject("Top");
  border->SetTag("borderTop");
  border->localPosition = {0, 3, 0};
  auto* edge = border->AddComponent<BoxCollider2D>();
  edge->size = {20, 0.2f};
  edge->isTrigger = true;

  Object* apple = w.CreateObject("Apple");
  apple->localPosition = {5, 0, 0};
  apple->AddComponent<RigidBody2D>();
  apple->AddComponent<CircleCollider2D>();

  for (int i = 0; i < 50; ++i) w.Frame(kFixedStepMicros);  // one second
  EXPECT_NEAR(head->position().x, -std::sin(heading * kDeg2Rad) * 2, 1e-3f);
  EXPECT_NEAR(head->position().y, std::cos(heading * kDeg2Rad) * 2, 1e-3f);
  EXPECT_NEAR(head->eulerAngles().z, heading, 1e-3f) << "no spin of its own";
  EXPECT_NEAR(apple->GetComponent<RigidBody2D>()->velocity().y, -9.81f, 0.05f);
  // After one second the head's centre is at y = 1.73, and its top is still short of the border's
  // lower edge at 2.9.
  EXPECT_TRUE(log->log.empty());
  RunSeconds(w, 1);
  // After two seconds the centre is near y = 3.46 and the circle still overlaps the border, so no
  // exit is in the log yet. A longer run or a higher speed would add one.
  EXPECT_EQ(log->log, (std::vector<std::string>{"enter2d:borderTop"}));
}

TEST(Physics2D, SolidShapesCollideAndReportTheImpact) {
  World w;
  Object* ground = w.CreateObject("Ground");
  ground->SetTag("floor");
  ground->localPosition = {0, -1, 0};
  ground->AddComponent<BoxCollider2D>()->size = {20, 2};
  Object* ball = w.CreateObject("Ball");
  ball->localPosition = {0, 2, 0};
  ball->AddComponent<CircleCollider2D>();
  ball->AddComponent<RigidBody2D>();
  auto* log = ball->AddComponent<ContactRecorder>();
  RunSeconds(w, 2);
  // The ground's centre is at -1 and it is 2 high, so its top is y = 0 and the ball rests at its
  // own radius.
  EXPECT_NEAR(ball->position().y, 0.5f, 0.03f);
  // Has to be an ASSERT: the next lines read collisions[0], which does not exist when nothing was
  // hit. A count of 1 also means that resting on the ground is not reported as new hits.
  ASSERT_EQ(log->Count("hit2d:floor"), 1);
  EXPECT_GT(log->collisions[0].impulse, 1);
  EXPECT_GT(log->collisions[0].normal.y, 0.9f);
}

TEST(Physics2D, PointerPressGoesToTheNearestShapeUnderIt) {
  World w;
  Camera* cam = MakeCamera(w, {0, 0, -10})->GetComponent<Camera>();
  Object* bear = w.CreateObject("Bear");
  bear->AddComponent<BoxCollider2D>()->size = {4, 4};
  auto* bearLog = bear->AddComponent<ContactRecorder>();
  Object* sponge = w.CreateObject("Sponge");
  sponge->localPosition = {0.5f, 0.5f, -3};
  auto* spongeShape = sponge->AddComponent<CircleCollider2D>();
  auto* spongeLog = sponge->AddComponent<ContactRecorder>();
  RunFrames(w, 1);
  Vec3 px = cam->WorldToScreenPoint(sponge->position());
  // Down and up go into separate frames, so each call is one complete press and the next one
  // starts with the pointer released. The pixel stays the same; what changes between calls is
  // which shapes can be hit.
  auto press = [&] {
    w.input().PushPointerDown({px.x, px.y});
    w.Frame(kFrameMicros);
    w.input().PushPointerUp({px.x, px.y});
    w.Frame(kFrameMicros);
  };
  press();
  EXPECT_EQ(spongeLog->pointerDowns, 1);
  EXPECT_EQ(bearLog->pointerDowns, 0);
  spongeShape->SetEnabled(false);
  press();
  EXPECT_EQ(spongeLog->pointerDowns, 1);
  EXPECT_EQ(bearLog->pointerDowns, 1);
  bear->SetActive(false);
  press();
  EXPECT_EQ(bearLog->pointerDowns, 1);
}

// Drops 30 balls from seeded random places and returns a hash of where they end up. The push
// scales the sideways start speeds but not the number of random draws, so runs with different
// pushes still start from the same places.
uint64_t RunBouncingBalls(float push) {
  World w(3);
  Object* ground = w.CreateObject("Ground");
  ground->localPosition = {0, -6, 0};
  ground->AddComponent<BoxCollider2D>()->size = {30, 2};
  std::vector<Object*> balls;
  for (int i = 0; i < 30; ++i) {
    Object* b = w.CreateObject("Ball");
    // Braced lists are evaluated from left to right, so x is drawn before y with every compiler.
    // Plain function arguments would not promise that order.
    b->localPosition = {w.random().Range(-5.0f, 5.0f), w.random().Range(0.0f, 10.0f), 0};
    b->AddComponent<CircleCollider2D>()->radius = 0.3f;
    b->AddComponent<RigidBody2D>()->SetVelocity({push * w.random().Range(-3.0f, 3.0f), 0});
    balls.push_back(b);
  }
  RunSeconds(w, 4);
  uint64_t h = 1469598103934665603ull;
  // The hash runs on from ball to ball, so the balls are taken in the order they were made.
  for (Object* b : balls) {
    float v[3] = {b->position().x, b->position().y, b->eulerAngles().z};
    h = HashFloats(h, v, 3);
  }
  return h;
}

// The hashes are compared without tolerance, so the runs must agree exactly. The third run, with a
// slightly stronger push, shows that the hash does depend on the poses.
TEST(Physics2D, SameInputsGiveTheSamePoses) {
  uint64_t a = RunBouncingBalls(1);
  EXPECT_EQ(a, RunBouncingBalls(1));
  EXPECT_NE(a, RunBouncingBalls(1.1f));
}

}  // namespace
