#pragma once
// Bullet-side records behind the 3D components. Only engine/physics includes this.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics3d.h"
#include "engine/physics/rigid_body.h"

namespace pk::detail {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform WorldPose(const Object& o) { return btTransform(ToBt(o.rotation()), ToBt(o.position())); }

// Bullet's default pools hold 4,096 contact manifolds and as many pair algorithms, some 4 MB
// taken at start; our scenes touch a few dozen pairs. Past the pools Bullet allocates each one.
inline btDefaultCollisionConstructionInfo SmallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

struct BulletWorld {
  btDefaultCollisionConfiguration config{SmallPools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // A body without solid shapes still needs a shape; it is filtered out of every pair.
  btSphereShape emptyShape{0.05f};
};

// Everything a shape's Bullet form depends on, apart from where it is placed.
struct ShapeKey {
  Collider::Kind kind = Collider::Kind::Box;
  float a = 0, b = 0, c = 0;  // box half extents / sphere radius / capsule radius, cylinder height
  int direction = 1;
  bool trigger = false;
  BodyRec* owner = nullptr;
  float friction = 0, bounciness = 0;
  bool operator==(const ShapeKey&) const = default;
};

enum : int { kColliderTag = 1, kBodyTag = 2 };

struct ColliderRec {
  Physics3D* physics = nullptr;
  Collider* collider = nullptr;
  uint64_t id = 0;
  bool built = false;
  ShapeKey key;
  std::unique_ptr<btCollisionShape> shape;  // null while degenerate (zero scale)
  std::unique_ptr<btCollisionObject> standalone;
  bool inWorld = false;
  BodyRec* body = nullptr;   // carried in this body's compound
  BodyRec* owner = nullptr;  // nearest body on the object or above (triggers too)
  int childIndex = -1;
  btTransform placed = btTransform::getIdentity();  // world (standalone) or body-local (child)
  bool placedValid = false;
  float volume = 0;
};

struct BodyRec {
  Physics3D* physics = nullptr;
  RigidBody* rb = nullptr;
  uint64_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderRec*> children;
  btVector3 com{0, 0, 0};  // centre of mass in the object's frame (world units)
  bool dirty = true;
  bool inWorld = false;
  int depth = 0;
  // Properties as last handed to Bullet.
  bool propsValid = false;
  float mass = 0;
  bool kinematic = false, gravity = true;
  float linearDamping = 0, angularDamping = 0;
  uint8_t constraints = 0;
  // The object's pose right after physics last placed it: anything else means a script moved it.
  Vec3 lastPos;
  Quat lastRot;
  bool poseValid = false;
  btVector3 preVel{0, 0, 0};
};

struct JointRec {
  Physics3D* physics = nullptr;
  CharacterJoint* joint = nullptr;
  uint64_t id = 0;
  std::unique_ptr<btConeTwistConstraint> constraint;
  BodyRec* a = nullptr;
  BodyRec* b = nullptr;
  // Parameters the constraint was made with.
  Vec3 anchor, axis, swingAxis;
  float twist = 0, swing1 = 0, swing2 = 0;
  bool collide = false;
};

}  // namespace pk::detail
