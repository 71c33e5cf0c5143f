// bench-libs: pufkin_engine_core pufkin_engine_physics
// One 3D physics step of the doll scene at its busiest: Pufkin as a rag doll of 11 parts held by
// 10 cone-twist joints, plus 50 bodies flying about and landing on the floor. Thrown again every
// 4 seconds so they never all come to rest.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/rigid_body.h"

namespace {

using namespace pk;

struct PartSpec {
  const char* name;
  int parent;  // index into the list, -1 for the pelvis
  Vec3 localPos;
  float radius, height;
};

// Pelvis, spine, head, two arms of two parts, two legs of two parts.
const PartSpec kParts[] = {
    {"Pelvis", -1, {0, 1.0f, 0}, 0.18f, 0.4f},   {"Spine", 0, {0, 0.35f, 0}, 0.16f, 0.45f},
    {"Head", 1, {0, 0.4f, 0}, 0.15f, 0.3f},      {"ArmUpperL", 1, {-0.3f, 0.15f, 0}, 0.06f, 0.3f},
    {"ArmLowerL", 3, {0, -0.3f, 0}, 0.05f, 0.3f}, {"ArmUpperR", 1, {0.3f, 0.15f, 0}, 0.06f, 0.3f},
    {"ArmLowerR", 5, {0, -0.3f, 0}, 0.05f, 0.3f}, {"LegUpperL", 0, {-0.12f, -0.3f, 0}, 0.08f, 0.4f},
    {"LegLowerL", 7, {0, -0.4f, 0}, 0.07f, 0.4f}, {"LegUpperR", 0, {0.12f, -0.3f, 0}, 0.08f, 0.4f},
    {"LegLowerR", 9, {0, -0.4f, 0}, 0.07f, 0.4f},
};

struct Scene {
  World world{11};
  Physics3D* physics = nullptr;
  std::vector<RigidBody*> flyers;
  int steps = 0;

  Scene() {
    physics = &world.EnsureService<Physics3D>();
    physics->SetGravity({0, -20, 0});
    Object* floor = world.CreateObject("Floor");
    floor->localPosition = {0, -1, 0};
    floor->AddComponent<BoxCollider>()->size = {30, 2, 30};

    std::vector<Object*> parts;
    for (const PartSpec& p : kParts) {
      Object* o = world.CreateObject(p.name, p.parent >= 0 ? parts[p.parent] : nullptr);
      o->localPosition = p.localPos;
      auto* shape = o->AddComponent<CapsuleCollider>();
      shape->radius = p.radius;
      shape->height = p.height;
      o->AddComponent<RigidBody>()->mass = 2;
      if (p.parent >= 0) {
        auto* joint = o->AddComponent<CharacterJoint>();
        joint->connectedBody = parts[p.parent]->GetComponent<RigidBody>();
        joint->axis = {0, 1, 0};
        joint->swingLimit1 = joint->swingLimit2 = 45;
        joint->twistLimit = 20;
      }
      parts.push_back(o);
    }
    for (int i = 0; i < 50; ++i) {
      Object* o = world.CreateObject("Flyer");
      if (i % 2) o->AddComponent<SphereCollider>()->radius = 0.2f;
      else o->AddComponent<BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
      flyers.push_back(o->AddComponent<RigidBody>());
    }
    Throw();
    world.Frame(kFixedStepMicros);  // everything enters the physics world
  }

  void Throw() {
    for (RigidBody* b : flyers) {
      Random& r = world.random();
      b->object().SetPosition({r.Range(-6.0f, 6.0f), r.Range(1.0f, 6.0f), r.Range(-6.0f, 6.0f)});
      b->SetVelocity({r.Range(-4.0f, 4.0f), r.Range(2.0f, 10.0f), r.Range(-4.0f, 4.0f)});
      b->SetAngularVelocity({r.Range(-5.0f, 5.0f), r.Range(-5.0f, 5.0f), 0});
    }
  }
};

void BM_PhysicsStep_RagdollAnd50Bodies(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    if (++scene.steps % 200 == 0) scene.Throw();
    scene.physics->PhysicsStep(scene.world, kFixedStep);
  }
  state.counters["bodies"] = static_cast<double>(scene.physics->bodyCount());
  state.counters["joints"] = static_cast<double>(scene.physics->jointCount());
}
BENCHMARK(BM_PhysicsStep_RagdollAnd50Bodies)->Unit(benchmark::kMicrosecond);

// The same scene through the world's frame: one step per frame plus the core's own work.
void BM_Frame_RagdollAnd50Bodies(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    if (++scene.steps % 200 == 0) scene.Throw();
    scene.world.Frame(kFixedStepMicros);
  }
}
BENCHMARK(BM_Frame_RagdollAnd50Bodies)->Unit(benchmark::kMicrosecond);

}  // namespace
