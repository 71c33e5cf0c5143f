#pragma once
// The 3D physics world (Bullet). Made on first use with world.EnsureService<Physics3D>(); the
// shape and body components do that themselves. Stepped in the engine's physics step; contact
// callbacks reach the components of both objects after the step.
#include <nlohmann/json_fwd.hpp>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/service.h"
#include "engine/physics/bounds.h"
#include "engine/physics/contact_dispatch.h"

class btCollisionObject;

namespace pk {

class Collider;
class RigidBody;
class CharacterJoint;

namespace detail {
struct ColliderRec;
struct BodyRec;
struct JointRec;
struct ShapeKey;
struct BulletWorld;
}  // namespace detail

// What a ray hit. Pointers are valid in the current callback only.
struct RaycastHit {
  Collider* collider = nullptr;
  Object* object = nullptr;        // the shape's object
  RigidBody* rigidbody = nullptr;  // the body carrying the shape, if any
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

class Physics3D final : public Service {
 public:
  static constexpr Vec3 kDefaultGravity{0, -9.81f, 0};

  explicit Physics3D(World& world);
  ~Physics3D() override;
  Physics3D(const Physics3D&) = delete;
  Physics3D& operator=(const Physics3D&) = delete;

  // Scenes set their own (the room (0, -20, 0)); it stays until changed, across scene loads.
  void SetGravity(Vec3 gravity);
  Vec3 gravity() const { return gravity_; }

  // The first enabled shape along the ray within maxDistance (triggers too unless told not to).
  bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, bool hitTriggers = true);
  // Brings the physics world up to date with the scene objects (done before every step and query).
  void SyncTransforms();

  size_t bodyCount() const { return bodies_.size(); }
  size_t colliderCount() const { return colliders_.size(); }
  size_t jointCount() const { return joints_.size(); }

  // --- Service
  void PhysicsStep(World& world, float dt) override;
  int HitPriority() const override { return 10; }
  bool HitTest(World& world, Vec2 screenPx, PointerHit& out) override;
  void Dump(const World& world, nlohmann::json& root) const override;

 private:
  friend class Collider;
  friend class RigidBody;
  friend class CharacterJoint;

  void Register(Collider& c);
  void Unregister(Collider& c);
  void Register(RigidBody& b);
  void Unregister(RigidBody& b);
  void Register(CharacterJoint& j);
  void Unregister(CharacterJoint& j);

  void SyncStructure();
  void SyncCollider(detail::ColliderRec& rec);
  void RebuildBody(detail::BodyRec& body);
  void SyncBodyProps(detail::BodyRec& body, bool force);
  bool ResizeInPlace(detail::ColliderRec& rec, const detail::ShapeKey& key);
  void SyncJoint(detail::JointRec& joint);
  void DetachFromBody(detail::ColliderRec& rec);
  void RemoveStandalone(detail::ColliderRec& rec);
  void RemoveConstraint(detail::JointRec& joint);
  void RemoveBodyFromWorld(detail::BodyRec& body);
  void AddBodyToWorld(detail::BodyRec& body);
  void PlaceStandalone(detail::ColliderRec& rec, bool force);
  void WriteBack();
  void GatherContacts();
  detail::ColliderRec* ResolveShape(const btCollisionObject* obj, int childIndex) const;
  detail::BodyRec* OwnerBodyOf(const Collider& c) const;

  World& world_;
  Vec3 gravity_ = kDefaultGravity;
  std::unique_ptr<detail::BulletWorld> bt_;
  std::vector<std::unique_ptr<detail::ColliderRec>> colliders_;  // in registration order
  std::vector<std::unique_ptr<detail::BodyRec>> bodies_;
  std::vector<std::unique_ptr<detail::JointRec>> joints_;
  uint64_t nextId_ = 1;
  bool structureDirty_ = true;
  // Sorted pairs of shape ids touching after the last step.
  static constexpr size_t kPairsReserved = 128;
  std::vector<std::pair<uint64_t, uint64_t>> triggerPairs_, collisionPairs_;
  std::vector<detail::BodyRec*> writeBackOrder_;
  std::vector<detail::PendingContact> pending_;
};

}  // namespace pk
