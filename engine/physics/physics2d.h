#pragma once
// The 2D physics world (Box2D): x and y of the scene objects, z ignored. Made on first use with
// world.EnsureService<Physics2D>() (the 2D components do that themselves), stepped in the
// engine's physics step, with contact callbacks after the step.
#include <nlohmann/json_fwd.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/service.h"
#include "engine/physics/bounds.h"
#include "engine/physics/contact_dispatch.h"

class b2World;

namespace pk {

class Collider2D;
class RigidBody2D;

namespace detail {
struct Collider2DRec;
struct Body2DRec;
struct ImpulseListener;
struct StepScratch2D;
}  // namespace detail

class Physics2D final : public Service {
 public:
  static constexpr Vec2 kDefaultGravity{0, -9.81f};

  explicit Physics2D(World& world);
  ~Physics2D() override;
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  void SetGravity(Vec2 gravity);
  Vec2 gravity() const { return gravity_; }

  // The first enabled shape (in creation order) containing the world point.
  Collider2D* OverlapPoint(Vec2 worldPoint);
  // Brings the 2D world up to date with the scene objects (done before every step and query).
  void SyncTransforms();

  size_t bodyCount() const { return bodies_.size(); }
  size_t colliderCount() const { return colliders_.size(); }

  // --- Service
  void PhysicsStep(World& world, float dt) override;
  int HitPriority() const override { return 10; }
  // Where the pointer's ray meets the plane of each shape's object; the nearest shape wins.
  bool HitTest(World& world, Vec2 screenPx, PointerHit& out) override;
  void Dump(const World& world, nlohmann::json& root) const override;

 private:
  friend class Collider2D;
  friend class RigidBody2D;

  void Register(Collider2D& c);
  void Unregister(Collider2D& c);
  void Register(RigidBody2D& b);
  void Unregister(RigidBody2D& b);

  void SyncBody(detail::Body2DRec& body);
  void SyncCollider(detail::Collider2DRec& rec);
  void DestroyFixtures(detail::Collider2DRec& rec);
  void ApplyMass(detail::Body2DRec& body);
  detail::Body2DRec* OwnerBodyOf(const Collider2D& c) const;
  void WriteBack();
  void GatherContacts();

  World& world_;
  Vec2 gravity_ = kDefaultGravity;
  std::unique_ptr<b2World> b2_;
  std::unique_ptr<detail::ImpulseListener> listener_;
  std::vector<std::unique_ptr<detail::Collider2DRec>> colliders_;  // in registration order
  std::vector<std::unique_ptr<detail::Collider2DRec>> spareColliders_;  // unregistered, to be taken again
  std::vector<float> geometryScratch_;  // a shape's geometry being worked out
  std::vector<std::unique_ptr<detail::Body2DRec>> bodies_;
  uint64_t nextId_ = 1;
  // The pairs touching after the last step, sorted; the step's own lists are kept in scratch_
  // and swapped in, so a steady step allocates nothing.
  std::vector<std::pair<uint64_t, uint64_t>> triggerPairs_, collisionPairs_;
  std::unique_ptr<detail::StepScratch2D> scratch_;
  std::vector<detail::PendingContact> pending_;
};

}  // namespace pk
