/*
 * Mirrors collider, rigid body and joint components into a Bullet world, steps it, writes the
 * resulting poses back to the objects and turns contacts into enter and exit events. Registering a
 * component makes a record; its shape or constraint is built at the next sync, which compares the
 * component with the values last built from and rebuilds on a difference. Sync order matters:
 * colliders mark bodies dirty, bodies rebuild and take their poses, and joints then derive their
 * frames from those poses. Raycasts run the same sync first, so they see moves made since the last
 * step. Records point at each other with raw pointers, so removal clears those links before a
 * record is freed.
 */
#include "engine/physics/physics3d.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/stable_sort.h"
#include "engine/core/world.h"
#include "engine/physics/physics3d_internal.h"

namespace pk {

using namespace detail;

namespace {

// Compared with half extents and radii, not full sizes: a box 0.00018 thick has a half extent of
// 0.00009 and so gets no shape.
constexpr float kMinDimension = 1e-4f;  // smaller shapes (objects scaled to zero) leave the world
constexpr float kMaxRay = 1e5f;
// Joints start to resist at 90% of their limit: with Bullet's default (resist only past the limit)
// a hard swing overshoots by several degrees before the limit pulls it back.
constexpr float kLimitSoftness = 0.9f;

// Collision groups: static shapes never meet static shapes, kinematic bodies never meet static or
// kinematic ones, triggers meet everything (a dragged shape without a body must still enter one).
constexpr int kGroupDynamic = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStatic = btBroadphaseProxy::StaticFilter;
constexpr int kGroupKinematic = btBroadphaseProxy::KinematicFilter;
constexpr int kGroupTrigger = btBroadphaseProxy::SensorTrigger;
// The first bit above Bullet's own filter groups, which end at 32. A body without shapes gets it
// together with an empty mask, so it pairs with nothing.
constexpr int kGroupNone = 64;

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Collects what a built shape depends on, with the scale already applied, so that SyncCollider can
// tell by one comparison whether to rebuild. The centre is not part of the key; it enters through
// CenterOffset when the shape is placed.
ShapeKey MakeKey(const Collider& c, Vec3 scale, BodyRec* owner) {
  ShapeKey k;
  k.kind = c.kind();
  scale = Abs(scale);
  switch (c.kind()) {
    case Collider::Kind::Box: {
      // Bullet takes half extents: size (2, 1, 1) under scale (1, -3, 1) gives (1, 1.5, 0.5).
      Vec3 h = Scale(Abs(static_cast<const BoxCollider&>(c).size), scale) * 0.5f;
      k.a = h.x, k.b = h.y, k.c = h.z;
      break;
    }
    case Collider::Kind::Sphere:
      // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, 3,
      // 2) becomes 1.5.
      k.a = std::fabs(static_cast<const SphereCollider&>(c).radius) * std::max({scale.x, scale.y, scale.z});
      break;
    case Collider::Kind::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(c);
      // The direction indexes the scale array below, so a value outside 0 to 2 must not get
      // through.
      int d = std::clamp(cap.direction, 0, 2);
      float s[3] = {scale.x, scale.y, scale.z};
      // The modulo picks the two axes across the capsule: for direction 1 these are 2 and 0.
      float r = std::fabs(cap.radius) * std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
      float h = std::fabs(cap.height) * s[d];
      k.a = r;
      // Bullet's capsule height covers the cylinder alone, without the round caps. Height 2 with
      // radius 0.5 leaves 1; a height below the diameter leaves 0, which is a sphere.
      k.b = std::max(0.0f, h - 2 * r);
      k.direction = d;
      break;
    }
  }
  k.trigger = c.isTrigger;
  k.owner = c.isTrigger ? nullptr : owner;  // triggers stay standalone whoever carries them
  k.friction = c.friction;
  k.bounciness = c.bounciness;
  return k;
}

// Builds the shape from a key and reports its volume, which later weights the centre of mass.
// Returns null for a shape that is too small and then leaves the volume untouched, so the volume
// may be read only when there is a shape.
std::unique_ptr<btCollisionShape> MakeShape(const ShapeKey& k, float& volume) {
  switch (k.kind) {
    case Collider::Kind::Box: {
      if (std::min({k.a, k.b, k.c}) < kMinDimension) return nullptr;
      auto box = std::make_unique<btBoxShape>(btVector3(k.a, k.b, k.c));
      // Bullet's default margin is 0.04; thin boxes need a smaller one to keep their size.
      box->setMargin(std::min(0.04f, 0.2f * std::min({k.a, k.b, k.c})));
      // The factor 8 comes from the half extents: 0.5 on each axis gives a volume of 1.
      volume = 8 * k.a * k.b * k.c;
      return box;
    }
    case Collider::Kind::Sphere:
      if (k.a < kMinDimension) return nullptr;
      volume = 4.0f / 3.0f * kPi * k.a * k.a * k.a;
      return std::make_unique<btSphereShape>(k.a);
    case Collider::Kind::Capsule:
      if (k.a < kMinDimension) return nullptr;
      // Cylinder plus the two caps, which together make one sphere: radius 0.5 and cylinder height
      // 1 give about 0.785 + 0.524 = 1.309.
      volume = kPi * k.a * k.a * k.b + 4.0f / 3.0f * kPi * k.a * k.a * k.a;
      if (k.direction == 0) return std::make_unique<btCapsuleShapeX>(k.a, k.b);
      if (k.direction == 2) return std::make_unique<btCapsuleShapeZ>(k.a, k.b);
      return std::make_unique<btCapsuleShape>(k.a, k.b);
  }
  return nullptr;
}

// The scale keeps its sign here, unlike in MakeKey: mirroring an object leaves the shape's size
// alone but moves its centre to the other side.
btTransform CenterOffset(const Collider& c) {
  return btTransform(btQuaternion::getIdentity(), ToBt(Scale(c.center, c.object().lossyScale())));
}

// Number of ancestors, 0 for a root object. WriteBack sorts by it to place parents before their
// children.
int Depth(const Object& o) {
  int d = 0;
  for (const Object* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}

// The vector owns the records, so this frees the record; whatever points at it must be cleared
// first. The order of the remaining records is kept.
template <class T, class P>
void EraseRec(std::vector<std::unique_ptr<T>>& v, P* rec) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](const std::unique_ptr<T>& p) { return p.get() == rec; }), v.end());
}

}  // namespace

Physics3D::Physics3D(World& world) : world_(world), bt_(std::make_unique<BulletWorld>()) {
  bt_->world.setGravity(ToBt(gravity_));
  // Contacts are read from the manifolds after the step; keep the solver's order fixed.
  bt_->world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
  // Room for the touching pairs and their events of a busy scene (a rag doll landing in a box),
  // so the lists do not grow step after step as a new most is met.
  triggerPairs_.reserve(kPairsReserved);
  collisionPairs_.reserve(kPairsReserved);
  // One pair can queue four events: both sides are told, each on the shape's object and on the
  // object of its body.
  pending_.reserve(4 * kPairsReserved);
}

// Takes everything out of the Bullet world while that world still exists, constraints before the
// bodies they refer to. Clearing each component's record pointer makes a later Unregister return
// at once.
Physics3D::~Physics3D() {
  for (auto& j : joints_) {
    RemoveConstraint(*j);
    j->joint->rec_.value = nullptr;
  }
  for (auto& c : colliders_) {
    RemoveStandalone(*c);
    c->collider->rec_.value = nullptr;
  }
  for (auto& b : bodies_) {
    RemoveBodyFromWorld(*b);
    b->rb->rec_.value = nullptr;
  }
  // The compounds hold raw pointers to the colliders' shapes, so the bodies go before the
  // colliders.
  joints_.clear();
  bodies_.clear();
  colliders_.clear();
}

void Physics3D::SetGravity(Vec3 gravity) {
  gravity_ = gravity;
  bt_->world.setGravity(ToBt(gravity));
}

// ---------------------------------------------------------------- registration

void Physics3D::Register(Collider& c) {
  if (c.rec_.value) return;
  auto rec = std::make_unique<ColliderRec>();
  rec->collider = &c;
  rec->physics = this;
  // Colliders, bodies and joints draw from one counter and ids are not given back, so a pair
  // remembered from the last step cannot match a collider registered since.
  rec->id = nextId_++;
  c.rec_.value = rec.get();
  colliders_.push_back(std::move(rec));
}

void Physics3D::Unregister(Collider& c) {
  ColliderRec* rec = c.rec_.value;
  if (!rec) return;
  // The body's compound must let go of the shape before the record that owns the shape is freed.
  DetachFromBody(*rec);
  RemoveStandalone(*rec);
  c.rec_.value = nullptr;
  EraseRec(colliders_, rec);
}

void Physics3D::Register(RigidBody& b) {
  if (b.rec_.value) return;
  auto rec = std::make_unique<BodyRec>();
  rec->rb = &b;
  rec->physics = this;
  rec->id = nextId_++;
  // Starts with zero mass and the shared empty shape. The next sync sets the real mass and adds
  // the body to the world.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &bt_->emptyShape);
  rec->body = std::make_unique<btRigidBody>(info);
  rec->body->setUserPointer(rec.get());
  rec->body->setUserIndex(kBodyTag);
  // The body does not fall asleep, so a new force, pose or gravity setting needs no wake-up call.
  rec->body->forceActivationState(DISABLE_DEACTIVATION);
  rec->body->setLinearVelocity(ToBt(b.velocity_));
  rec->body->setAngularVelocity(ToBt(b.angularVelocity_));
  b.rec_.value = rec.get();
  bodies_.push_back(std::move(rec));
}

void Physics3D::Unregister(RigidBody& b) {
  BodyRec* rec = b.rec_.value;
  if (!rec) return;
  // Saved on the component, from where Register hands them to the next Bullet body: a body that is
  // switched off and on again keeps its speed.
  b.velocity_ = FromBt(rec->body->getLinearVelocity());
  b.angularVelocity_ = FromBt(rec->body->getAngularVelocity());
  // A constraint refers to both of its bodies, so it goes first. The joint's record stays, and
  // SyncJoint can build the constraint again later.
  for (auto& j : joints_)
    if (j->a == rec || j->b == rec) RemoveConstraint(*j);
  RemoveBodyFromWorld(*rec);
  // Its shapes become static ones (or join a body further up) at the next sync.
  for (auto& c : colliders_) {
    if (c->body == rec) {
      // Cleared by hand rather than through DetachFromBody, which would rebuild the compound of a
      // body that is about to go.
      c->body = nullptr;
      c->childIndex = -1;
      c->built = false;
    }
    // This also catches triggers, which name an owner without being one of its children.
    if (c->owner == rec) {
      c->owner = nullptr;
      c->built = false;
    }
    // The key may still hold the address of the record freed below, so the next sync must not rely
    // on comparing it.
    if (c->key.owner == rec) c->built = false;
  }
  b.rec_.value = nullptr;
  EraseRec(bodies_, rec);
}

void Physics3D::Register(CharacterJoint& j) {
  if (j.rec_.value) return;
  auto rec = std::make_unique<JointRec>();
  rec->joint = &j;
  rec->physics = this;
  rec->id = nextId_++;
  j.rec_.value = rec.get();
  joints_.push_back(std::move(rec));
}

void Physics3D::Unregister(CharacterJoint& j) {
  JointRec* rec = j.rec_.value;
  if (!rec) return;
  RemoveConstraint(*rec);
  j.rec_.value = nullptr;
  EraseRec(joints_, rec);
}

// ---------------------------------------------------------------- world membership

void Physics3D::RemoveStandalone(ColliderRec& rec) {
  // Bullet keeps a raw pointer to the object, so it has to leave the world before it is freed.
  if (rec.standalone && rec.inWorld) bt_->world.removeCollisionObject(rec.standalone.get());
  rec.inWorld = false;
  rec.standalone.reset();
  rec.placedValid = false;
}

void Physics3D::DetachFromBody(ColliderRec& rec) {
  BodyRec* body = rec.body;
  if (!body) return;
  // Must come before RebuildBody, which gathers its children by this pointer and would otherwise
  // take the shape in again.
  rec.body = nullptr;
  rec.childIndex = -1;
  // The compound still points at this shape: rebuild it now, before the shape can go.
  RebuildBody(*body);
}

// Does no harm on a joint without a constraint. Clearing both body pointers keeps them from
// outliving the body records.
void Physics3D::RemoveConstraint(JointRec& joint) {
  if (joint.constraint) bt_->world.removeConstraint(joint.constraint.get());
  joint.constraint.reset();
  joint.a = joint.b = nullptr;
}

void Physics3D::RemoveBodyFromWorld(BodyRec& body) {
  if (body.inWorld) bt_->world.removeRigidBody(body.body.get());
  body.inWorld = false;
}

// Bullet takes group and mask at the moment of adding, so the children and the kinematic flag must
// be settled before this runs. A body whose group changes has to be removed and added again.
void Physics3D::AddBodyToWorld(BodyRec& body) {
  if (body.inWorld) return;
  int group, mask;
  if (body.children.empty()) {
    group = kGroupNone, mask = 0;
  } else if (body.kinematic) {
    // AllFilter has all bits set, so each XOR switches one group off. Dynamic bodies and triggers
    // remain.
    group = kGroupKinematic, mask = btBroadphaseProxy::AllFilter ^ kGroupStatic ^ kGroupKinematic;
  } else {
    group = kGroupDynamic, mask = btBroadphaseProxy::AllFilter;
  }
  bt_->world.addRigidBody(body.body.get(), group, mask);
  body.inWorld = true;
}

// The nearest registered body wins, starting on the collider's own object. A body without a record
// is passed over, and the shape then goes to the next one further up.
BodyRec* Physics3D::OwnerBodyOf(const Collider& c) const {
  // Runs for every shape each step: walk the components in place rather than collect them.
  for (const Object* o = &c.object(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<RigidBody*>(comp.get()); rb && rb->rec_.value) return rb->rec_.value;
  return nullptr;
}

// ---------------------------------------------------------------- sync

// A standalone sphere that only changed size (a trigger on a breathing, scaled character) is
// resized where it stands: rebuilding it would allocate a shape and an object every step.
bool Physics3D::ResizeInPlace(ColliderRec& rec, const ShapeKey& key) {
  // With the old radius put in, the keys match only when the radius is the one thing that changed.
  // A carried sphere is refused because its new volume would shift its body's centre of mass.
  ShapeKey same = key;
  same.a = rec.key.a;
  if (!(same == rec.key) || key.kind != Collider::Kind::Sphere || key.owner || !rec.shape || !rec.standalone ||
      key.a < kMinDimension)
    return false;
  static_cast<btSphereShape*>(rec.shape.get())->setUnscaledRadius(key.a);
  rec.volume = 4.0f / 3.0f * kPi * key.a * key.a * key.a;
  rec.key = key;
  if (rec.inWorld) bt_->world.updateSingleAabb(rec.standalone.get());
  return true;
}

// Brings one collider's Bullet side in line with its component. A changed key drops the old shape
// and makes either a part of a body's compound or, for triggers and shapes without a body, a
// collision object of its own.
void Physics3D::SyncCollider(ColliderRec& rec) {
  Collider& c = *rec.collider;
  BodyRec* owner = OwnerBodyOf(c);
  rec.owner = owner;
  ShapeKey key = MakeKey(c, c.object().lossyScale(), owner);
  if (rec.built && key == rec.key) return;
  if (rec.built && ResizeInPlace(rec, key)) return;
  // Both possible holders of the old shape, the compound and the standalone object, must let go of
  // it before it is reset below.
  DetachFromBody(rec);
  RemoveStandalone(rec);
  rec.shape.reset();
  rec.key = key;
  // Set even when no shape comes out, so an object scaled to zero is not tried again until its key
  // changes.
  rec.built = true;
  rec.shape = MakeShape(key, rec.volume);
  if (!rec.shape) return;
  if (key.owner) {
    rec.body = key.owner;
    // Only marks the body. SyncStructure visits bodies after all colliders, so several new shapes
    // on one body share a single rebuild.
    key.owner->dirty = true;
    return;
  }
  rec.standalone = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *rec.standalone;
  o.setCollisionShape(rec.shape.get());
  // ResolveShape reads the tag first and casts the pointer by it, so the two must always be set as
  // a matching pair.
  o.setUserPointer(&rec);
  o.setUserIndex(kColliderTag);
  // Without contact response a trigger reports overlaps but pushes nothing. GatherContacts and
  // ClosestShape recognise triggers by this same flag.
  o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                      (key.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
  o.forceActivationState(DISABLE_DEACTIVATION);
  o.setFriction(key.friction);
  o.setRestitution(key.bounciness);
  // Placed before it is added, because Bullet works out the broadphase box from the transform it
  // finds at that moment.
  PlaceStandalone(rec, true);
  if (key.trigger) bt_->world.addCollisionObject(&o, kGroupTrigger, btBroadphaseProxy::AllFilter);
  else bt_->world.addCollisionObject(&o, kGroupStatic, btBroadphaseProxy::AllFilter ^ kGroupStatic);
  rec.inWorld = true;
}

void Physics3D::PlaceStandalone(ColliderRec& rec, bool force) {
  if (!rec.standalone) return;
  btTransform t = WorldPose(rec.collider->object()) * CenterOffset(*rec.collider);
  // The comparison is exact, so a resting shape costs no write while even a tiny move is passed
  // on.
  if (!force && rec.placedValid && t == rec.placed) return;
  rec.standalone->setWorldTransform(t);
  rec.standalone->setInterpolationWorldTransform(t);
  rec.placed = t;
  rec.placedValid = true;
}

namespace {
// Where a carried shape sits in its body's frame (before the centre-of-mass shift).
btTransform ChildInBodyObject(const Collider& c, const Object& bodyObject) {
  const Object& o = c.object();
  // For the body's own object the product of inverse and pose would be the identity only up to
  // rounding, so the identity is used directly.
  btTransform rel = &o == &bodyObject ? btTransform::getIdentity()
                                      : WorldPose(bodyObject).inverse() * WorldPose(o);
  return rel * CenterOffset(c);
}
}  // namespace

// Builds a new compound from the colliders attached to this body and moves the body's origin to
// their centre of mass, since Bullet takes the origin as that centre. The body is out of the world
// meanwhile. Its joints lose their constraints, and SyncJoint makes them anew.
void Physics3D::RebuildBody(BodyRec& body) {
  bool wasInWorld = body.inWorld;
  RemoveBodyFromWorld(body);
  for (auto& j : joints_)
    if (j->a == &body || j->b == &body) RemoveConstraint(*j);  // frames depend on the centre of mass
  body.children.clear();
  for (auto& c : colliders_)
    if (c->body == &body && c->shape) body.children.push_back(c.get());

  const Object& bodyObject = body.rb->object();
  std::vector<btTransform> local;
  btVector3 com(0, 0, 0);
  float volume = 0;
  for (ColliderRec* c : body.children) {
    local.push_back(ChildInBodyObject(*c->collider, bodyObject));
    // Weighted by volume, as if all shapes had the same density. Volume 1 at x = 0 and volume 3 at
    // x = 4 put the centre at 12 / 4 = 3, so the children end up at -3 and 1.
    com += local.back().getOrigin() * c->volume;
    volume += c->volume;
  }
  // The body's world transform further down still refers to the old centre, so it is needed to
  // recover the object's pose.
  btVector3 oldCom = body.com;
  body.com = volume > 0 ? com / volume : btVector3(0, 0, 0);

  auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(body.children.size()));
  btTransform shift(btQuaternion::getIdentity(), -body.com);
  for (size_t i = 0; i < body.children.size(); ++i) {
    btTransform t = shift * local[i];
    compound->addChildShape(t, body.children[i]->shape.get());
    // Child order in the compound and in the children list must agree: ResolveShape uses Bullet's
    // child index to look up this list.
    body.children[i]->childIndex = static_cast<int>(i);
    // Stored without the centre-of-mass shift, because SyncTransforms compares poses in that
    // frame.
    body.children[i]->placed = local[i];
    body.children[i]->placedValid = true;
  }
  // The body changes to its new shape before the assignment below frees the old compound.
  body.body->setCollisionShape(body.children.empty() ? static_cast<btCollisionShape*>(&bt_->emptyShape)
                                                     : compound.get());
  body.compound = std::move(compound);
  if (!body.children.empty()) {
    // A Bullet body has one friction and one restitution, so the first child, the one registered
    // earliest, decides for the whole compound.
    body.body->setFriction(body.children[0]->key.friction);
    body.body->setRestitution(body.children[0]->key.bounciness);
  }
  // Keep the object where it is: only the body's reference point moved.
  if (body.poseValid) {
    // Unrotated, a body at x = 3 with an old centre of 3 belongs to an object at 0; a new centre
    // of 1 then puts the body at x = 1.
    btTransform objectPose = body.body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -oldCom);
    btTransform t = objectPose * btTransform(btQuaternion::getIdentity(), body.com);
    body.body->setWorldTransform(t);
    body.body->setInterpolationWorldTransform(t);
  }
  body.depth = Depth(bodyObject);
  body.dirty = false;
  // Forced, since the inertia depends on the compound just replaced even when no property changed.
  SyncBodyProps(body, true);
  (void)wasInWorld;
  AddBodyToWorld(body);
}

// Copies the component's settings to the Bullet body when one differs from the last copy, or when
// forced. The mass goes first, because both gravity and the world inertia are derived from it.
void Physics3D::SyncBodyProps(BodyRec& body, bool force) {
  RigidBody& rb = *body.rb;
  // Bullet reads zero mass as an immovable body, so a dynamic body needs a small positive minimum.
  float mass = std::max(rb.mass, 1e-4f);
  bool changed = force || !body.propsValid || mass != body.mass || rb.isKinematic != body.kinematic ||
                 rb.useGravity != body.gravity || rb.linearDamping != body.linearDamping ||
                 rb.angularDamping != body.angularDamping || rb.constraints != body.constraints;
  if (!changed) return;
  // The kinematic flag decides the collision group, so a change means leaving the world and being
  // added again.
  bool groupChanged = !body.propsValid || rb.isKinematic != body.kinematic;
  body.mass = mass;
  body.kinematic = rb.isKinematic;
  body.gravity = rb.useGravity;
  body.linearDamping = rb.linearDamping;
  body.angularDamping = rb.angularDamping;
  body.constraints = rb.constraints;
  body.propsValid = true;

  bool wasInWorld = body.inWorld;
  if (groupChanged) RemoveBodyFromWorld(body);
  btRigidBody& b = *body.body;
  int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (body.kinematic) {
    // Zero mass makes Bullet set its static flag. Writing the flags afterwards clears that and
    // leaves the kinematic one.
    b.setMassProps(0, btVector3(0, 0, 0));
    b.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    btVector3 inertia(0, 0, 0);
    // Without shapes there is nothing to work out an inertia from, and zero would keep the body
    // from turning. A mass of 2 gives 0.2 about each axis.
    if (body.children.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);
    else b.getCollisionShape()->calculateLocalInertia(mass, inertia);
    b.setCollisionFlags(flags);
    b.setMassProps(mass, inertia);
  }
  if (body.gravity) {
    b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    // Bullet stores gravity as a force, mass times acceleration, so the mass must already be set.
    b.setGravity(ToBt(gravity_));
  } else {
    // Without this flag Bullet would hand the body the world's gravity again when it is added or
    // when SetGravity runs.
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(btVector3(0, 0, 0));
  }
  // Bullet reads damping as the share of speed lost per second: 0.1 leaves about 90% after one
  // second, and 1 stops the body at once.
  b.setDamping(std::clamp(body.linearDamping, 0.0f, 1.0f), std::clamp(body.angularDamping, 0.0f, 1.0f));
  uint8_t k = body.constraints;
  b.setLinearFactor(btVector3(k & kFreezePositionX ? 0 : 1, k & kFreezePositionY ? 0 : 1, k & kFreezePositionZ ? 0 : 1));
  b.setAngularFactor(btVector3(k & kFreezeRotationX ? 0 : 1, k & kFreezeRotationY ? 0 : 1, k & kFreezeRotationZ ? 0 : 1));
  b.updateInertiaTensor();
  // A body seen for the first time was not in the world before and is added here as well, unless a
  // rebuild is due that will add it.
  if (groupChanged && (wasInWorld || !body.dirty)) AddBodyToWorld(body);
}

void Physics3D::SyncJoint(JointRec& rec) {
  CharacterJoint& j = *rec.joint;
  RigidBody* own = j.object().GetComponent<RigidBody>();
  RigidBody* other = j.connectedBody.Get();
  BodyRec* a = own ? own->rec_.value : nullptr;
  BodyRec* b = other ? other->rec_.value : nullptr;
  // A constraint needs two different bodies that are both in the world. Otherwise the joint waits
  // without one and is tried again at each sync.
  if (!a || !b || a == b || !a->inWorld || !b->inWorld) {
    RemoveConstraint(rec);
    return;
  }
  // Compares the inputs used last time. A rebuild of either body has dropped the constraint, so
  // this fails then too, and the frames are worked out from the new centre of mass.
  bool same = rec.constraint && rec.a == a && rec.b == b && rec.anchor == j.anchor && rec.axis == j.axis &&
              rec.swingAxis == j.swingAxis && rec.twist == j.twistLimit && rec.swing1 == j.swingLimit1 &&
              rec.swing2 == j.swingLimit2 && rec.collide == j.enableCollision;
  if (same) return;
  RemoveConstraint(rec);

  Vec3 x = j.axis.Normalized();
  // A normalized axis has length 1, so anything below 0.5 means that no usable axis was given.
  if (x.Length() < 0.5f) x = {1, 0, 0};
  // Takes out the part of the swing axis that lies along the twist axis: x = (1, 0, 0) and a swing
  // axis of (1, 1, 0) leave y = (0, 1, 0).
  Vec3 y = j.swingAxis - x * Dot(j.swingAxis, x);
  if (y.Length() < 1e-4f) y = std::fabs(x.y) < 0.9f ? Cross(Vec3{0, 0, 1}, x) : Cross(x, Vec3{1, 0, 0});
  y = y.Normalized();
  Vec3 z = Cross(x, y);
  // The constructor takes rows, so x, y and z become the columns. The frame's x axis is the one
  // Bullet twists about.
  btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  const Object& oa = j.object();
  // The body's frame starts at its centre of mass, not at the object: at scale 1, an anchor at x =
  // 0.5 with the centre at 0.2 becomes 0.3.
  btTransform frameA(basis, ToBt(Scale(j.anchor, oa.lossyScale())) - a->com);
  btTransform world = a->body->getWorldTransform() * frameA;
  // Derived from the present poses, so both frames coincide now. The pose at the moment of
  // building is the zero from which the limits are measured.
  btTransform frameB = b->body->getWorldTransform().inverse() * world;
  rec.constraint = std::make_unique<btConeTwistConstraint>(*a->body, *b->body, frameA, frameB);
  // Bullet's first swing span turns the twist axis towards the frame's y axis (a turn about z).
  rec.constraint->setLimit(j.swingLimit2 * kDeg2Rad, j.swingLimit1 * kDeg2Rad, j.twistLimit * kDeg2Rad, kLimitSoftness);
  // Bullet's second argument switches collisions between the linked bodies off, hence the
  // negation.
  bt_->world.addConstraint(rec.constraint.get(), !j.enableCollision);
  rec.a = a;
  rec.b = b;
  rec.anchor = j.anchor;
  rec.axis = j.axis;
  rec.swingAxis = j.swingAxis;
  rec.twist = j.twistLimit;
  rec.swing1 = j.swingLimit1;
  rec.swing2 = j.swingLimit2;
  rec.collide = j.enableCollision;
}

// Colliders come first because they mark the bodies that need a new compound.
void Physics3D::SyncStructure() {
  for (auto& c : colliders_) SyncCollider(*c);
  for (auto& b : bodies_) {
    if (b->dirty) RebuildBody(*b);
    else SyncBodyProps(*b, false);
  }
}

void Physics3D::SyncTransforms() {
  SyncStructure();
  for (auto& bp : bodies_) {
    BodyRec& body = *bp;
    const Object& o = body.rb->object();
    Vec3 p = o.position();
    Quat q = o.rotation();
    // WriteBack stores the pose it has just set, so a dynamic body that no script touched compares
    // equal here and keeps Bullet's own transform.
    bool moved = !body.poseValid || !(p == body.lastPos) || !(q == body.lastRot);
    if (body.kinematic || moved) {
      btTransform t = btTransform(ToBt(q), ToBt(p)) * btTransform(btQuaternion::getIdentity(), body.com);
      body.body->setWorldTransform(t);
      // A kinematic body's velocity comes from its last two poses; a teleport has none.
      if (!body.kinematic || !body.poseValid) body.body->setInterpolationWorldTransform(t);
      body.lastPos = p;
      body.lastRot = q;
      body.poseValid = true;
    }
    // Shapes on child objects follow their objects inside the body (animated limbs).
    bool changed = false;
    for (ColliderRec* c : body.children) {
      if (&c->collider->object() == &o) continue;
      btTransform local = ChildInBodyObject(*c->collider, o);
      if (c->placedValid && local == c->placed) continue;
      c->placed = local;
      c->placedValid = true;
      // The false puts off the bounds, which are worked out once after the loop. The centre of
      // mass stays that of the last rebuild, so moving limbs do not shift the body's origin.
      body.compound->updateChildTransform(c->childIndex, btTransform(btQuaternion::getIdentity(), -body.com) * local, false);
      changed = true;
    }
    if (changed) body.compound->recalculateLocalAabb();
  }
  for (auto& c : colliders_) PlaceStandalone(*c, false);
  // Joints come after the bodies are placed, since a new constraint takes its frames from the
  // current transforms.
  for (auto& j : joints_) SyncJoint(*j);
  // A raycast may follow without a step in between, so the broadphase boxes have to match the new
  // poses now.
  bt_->world.updateAabbs();
}

// ---------------------------------------------------------------- step

void Physics3D::PhysicsStep(World&, float dt) {
  SyncTransforms();
  for (auto& b : bodies_) {
    RigidBody& rb = *b->rb;
    // Taken before the solver changes it, so that events can report the speed at which two shapes
    // met and not the one after the bounce.
    b->preVel = b->body->getLinearVelocity();
    if (b->inWorld && !b->kinematic) {
      b->body->applyCentralForce(ToBt(rb.pendingForce_));
      b->body->applyTorque(ToBt(rb.pendingTorque_));
    }
    // Cleared for kinematic bodies and those outside the world too, so that forces do not pile up
    // and strike all at once later.
    rb.pendingForce_ = {};
    rb.pendingTorque_ = {};
  }
  // With 0 substeps Bullet advances by exactly dt in one go and keeps no remainder, so the caller
  // decides how even the steps are.
  bt_->world.stepSimulation(dt, 0);
  WriteBack();
  GatherContacts();
  detail::DeliverContacts(world_, pending_);
}

void Physics3D::WriteBack() {
  // Parents first: a child's world pose depends on where its parent was put.
  std::vector<BodyRec*>& order = writeBackOrder_;
  order.clear();
  for (auto& b : bodies_)
    if (b->inWorld && !b->kinematic) order.push_back(b.get());
  StableSortInPlace(order.begin(), order.end(), [](BodyRec* l, BodyRec* r) { return l->depth < r->depth; });
  for (BodyRec* b : order) {
    Object& o = b->rb->object();
    // Undoes the centre-of-mass shift to get from the body's origin back to the object's pose.
    btTransform t = b->body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -b->com);
    o.SetPosition(FromBt(t.getOrigin()));
    o.SetRotation(FromBt(t.getRotation()).Normalized());
  }
  // Read back from the objects rather than from Bullet: the conversion through the parents can
  // change the last digits, and the exact comparison in SyncTransforms would take that for a
  // script's move.
  for (BodyRec* b : order) {
    const Object& o = b->rb->object();
    b->lastPos = o.position();
    b->lastRot = o.rotation();
  }
}

ColliderRec* Physics3D::ResolveShape(const btCollisionObject* obj, int childIndex) const {
  if (!obj) return nullptr;
  if (obj->getUserIndex() == kColliderTag) return static_cast<ColliderRec*>(obj->getUserPointer());
  if (obj->getUserIndex() == kBodyTag) {
    auto* body = static_cast<BodyRec*>(obj->getUserPointer());
    if (body->children.empty()) return nullptr;
    // An index outside the list, such as the -1 that ClosestShape starts with, falls back to the
    // first child instead of losing the hit.
    if (childIndex < 0 || childIndex >= static_cast<int>(body->children.size())) childIndex = 0;
    return body->children[childIndex];
  }
  return nullptr;
}

namespace {
// The body's linear velocity before the step, without what its spin adds at the contact point.
// Shapes without a body count as still.
btVector3 VelocityOf(const ColliderRec& r) {
  if (r.body) return r.body->preVel;
  if (r.owner) return r.owner->preVel;
  return btVector3(0, 0, 0);
}
Object* BodyObjectOf(const ColliderRec& r) {
  BodyRec* b = r.body ? r.body : r.owner;
  return b ? &b->rb->object() : nullptr;
}
}  // namespace

// Merges the manifold points into one entry per pair of colliders and compares these with the
// pairs of the last step. New pairs send enter events, trigger pairs that are gone send exits, and
// the current lists are kept for next time.
void Physics3D::GatherContacts() {
  struct Touch {
    ColliderRec* a;
    ColliderRec* b;
    bool trigger;
    float impulse = 0;
    btVector3 point{0, 0, 0};
    btVector3 normalOnB{0, 0, 0};  // from b towards a
    int points = 0;
  };
  // Scratch kept across steps, so a steady step allocates nothing.
  using Key = std::pair<uint64_t, uint64_t>;
  static thread_local std::vector<std::pair<Key, Touch>> now;
  now.clear();
  now.reserve(kPairsReserved);
  btCollisionDispatcher& d = bt_->dispatcher;
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
    for (int p = 0; p < m->getNumContacts(); ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      // A manifold can hold points that are close but still apart. Overlap counts for any pair; a
      // solid pair also counts at a small gap when the solver has pushed there.
      bool touching = pt.getDistance() < 0 || (!trigger && pt.getAppliedImpulse() > 0);
      if (!touching) continue;
      ColliderRec* ra = ResolveShape(o0, pt.m_index0);
      ColliderRec* rb = ResolveShape(o1, pt.m_index1);
      if (!ra || !rb || ra == rb) continue;
      // A trigger counts as part of its owner, so it does not report the body that carries it.
      BodyRec* ba = ra->body ? ra->body : ra->owner;
      BodyRec* bb = rb->body ? rb->body : rb->owner;
      if (ba && ba == bb) continue;  // parts of one body
      if (&ra->collider->object() == &rb->collider->object()) continue;
      btVector3 n = pt.m_normalWorldOnB;
      // The lower id goes first, so a pair has one key whichever way Bullet lists it: ids 7 and 3
      // give (3, 7), and the normal flips to keep pointing from b to a.
      if (ra->id > rb->id) {
        std::swap(ra, rb);
        n = -n;
      }
      Key key{ra->id, rb->id};
      auto it = std::find_if(now.begin(), now.end(), [&](const auto& e) { return e.first == key; });
      if (it == now.end()) it = now.insert(now.end(), {key, Touch{ra, rb, trigger}});
      Touch& t = it->second;
      // Sums over all points of the pair. The impulse is sent as a total, while the point is
      // divided by the count and the normal is normalized again.
      t.impulse += pt.getAppliedImpulse();
      t.point += pt.getPositionWorldOnB();
      t.normalOnB += n;
      ++t.points;
    }
  }

  // Queues one event for the shape's object and another for its body's object when that is a
  // different one. Triggers pass no touch data, so their event keeps its default values.
  auto send = [&](ColliderRec& self, ColliderRec& other, ContactKind kind, const Touch* t, bool selfIsA) {
    ContactEvent ev;
    if (t) {
      ev.impulse = t->impulse;
      ev.point = FromBt(t->point / static_cast<float>(t->points));
      Vec3 n = FromBt(t->normalOnB).Normalized();
      // The sum points from b to a, so each side receives a normal that points towards itself.
      ev.normal = selfIsA ? n : -n;
      // Seen from the receiver: moving at 5 along x against a still shape gives -5.
      ev.relativeVelocity = FromBt(VelocityOf(other) - VelocityOf(self));
    }
    Handle<Object> otherObj = other.collider->object().handle();
    Object& target = self.collider->object();
    // Queued rather than called, because a handler could change the records that are still being
    // walked here.
    pending_.push_back({target.handle(), otherObj, kind, ev});
    if (Object* bodyObject = BodyObjectOf(self); bodyObject && bodyObject != &target)
      pending_.push_back({bodyObject->handle(), otherObj, kind, ev});
  };

  // In pair order, as contacts have always been sent.
  std::sort(now.begin(), now.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  // Needs sorted lists. They are, because they are filled from the entries just sorted by key.
  auto has = [](const std::vector<Key>& pairs, const Key& key) {
    return std::binary_search(pairs.begin(), pairs.end(), key);
  };
  static thread_local std::vector<Key> triggers, collisions;
  triggers.clear();
  collisions.clear();
  triggers.reserve(kPairsReserved);
  collisions.reserve(kPairsReserved);
  for (auto& [key, t] : now) {
    if (t.trigger) {
      triggers.push_back(key);
      if (!has(triggerPairs_, key)) {
        send(*t.a, *t.b, ContactKind::TriggerEnter, nullptr, true);
        send(*t.b, *t.a, ContactKind::TriggerEnter, nullptr, false);
      }
    } else {
      collisions.push_back(key);
      if (!has(collisionPairs_, key)) {
        send(*t.a, *t.b, ContactKind::CollisionEnter, &t, true);
        send(*t.b, *t.a, ContactKind::CollisionEnter, &t, false);
      }
    }
  }
  // Exits only while both shapes are still in the world: a shape switched off just goes quiet.
  for (const auto& key : triggerPairs_) {
    if (has(triggers, key)) continue;
    ColliderRec* a = nullptr;
    ColliderRec* b = nullptr;
    for (auto& c : colliders_) {
      if (c->id == key.first) a = c.get();
      if (c->id == key.second) b = c.get();
    }
    // A record without a shape belongs to an object scaled down to almost nothing, which counts as
    // gone as well.
    if (!a || !b || !a->shape || !b->shape) continue;
    send(*a, *b, ContactKind::TriggerExit, nullptr, true);
    send(*b, *a, ContactKind::TriggerExit, nullptr, false);
  }
  // Swapping makes this step's pairs the ones to compare with next time and keeps both buffers'
  // memory in use.
  triggerPairs_.swap(triggers);
  collisionPairs_.swap(collisions);
}

// ---------------------------------------------------------------- queries

namespace {
struct ClosestShape : btCollisionWorld::RayResultCallback {
  const Physics3D* self;
  bool hitTriggers;
  const btCollisionObject* hitObject = nullptr;
  int child = -1;
  btVector3 normal{0, 0, 0};
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!RayResultCallback::needsCollision(proxy)) return false;
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return hitTriggers || obj->hasContactResponse();
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // The returned fraction tells Bullet how much of the ray is still of interest, so a farther
    // hit leaves the result as it is.
    if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    hitObject = r.m_collisionObject;
    // For a compound, Bullet passes the child's index in the triangle field. A plain shape has no
    // such info and gives -1.
    child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};
}  // namespace

// Finds the nearest shape along the ray and fills the hit in world units. On a miss, or with a
// length of zero or less, it returns false and leaves the hit untouched.
bool Physics3D::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, bool hitTriggers) {
  SyncTransforms();
  // An infinite or NaN distance becomes 100000, as do longer finite ones, because the ray test
  // needs a finite end point.
  float len = std::min(std::isfinite(maxDistance) ? maxDistance : kMaxRay, kMaxRay);
  if (len <= 0) return false;
  Vec3 dir = ray.direction.Normalized();
  btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * len);
  ClosestShape cb;
  cb.self = this;
  cb.hitTriggers = hitTriggers;
  bt_->world.rayTest(from, to, cb);
  if (!cb.hitObject) return false;
  ColliderRec* rec = ResolveShape(cb.hitObject, cb.child);
  if (!rec) return false;
  hit.collider = rec->collider;
  hit.object = &rec->collider->object();
  // Null for a trigger even when a body carries it, since triggers are not attached as children.
  hit.rigidbody = rec->body ? rec->body->rb : nullptr;
  // The fraction runs from 0 to 1 along the tested length: 0.25 of 40 is a distance of 10.
  hit.distance = cb.m_closestHitFraction * len;
  hit.point = ray.origin + dir * hit.distance;
  hit.normal = FromBt(cb.normal).Normalized();
  return true;
}

// Casts a ray from the main camera through a screen pixel, no farther than its far clip distance.
// Without a camera or a hit it returns false and does not write to the result.
bool Physics3D::HitTest(World& world, Vec2 screenPx, PointerHit& out) {
  Camera* cam = Camera::Main(world);
  if (!cam) return false;
  RaycastHit hit;
  if (!Raycast(cam->ScreenPointToRay(screenPx), cam->farClip, hit)) return false;
  out.object = hit.object;
  out.distance = hit.distance;
  out.point = hit.point;
  return true;
}

// Counts records, so colliders without a shape and joints without a constraint are included.
void Physics3D::Dump(const World&, nlohmann::json& root) const {
  root["physics3d"] = {{"gravity", {gravity_.x, gravity_.y, gravity_.z}},
                       {"bodies", bodies_.size()},
                       {"colliders", colliders_.size()},
                       {"joints", joints_.size()}};
}

}  // namespace pk
