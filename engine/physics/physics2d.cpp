/*
 * Mirrors scene shapes and bodies into a Box2D world and carries the results back to the scene.
 * Registering makes a record; Box2D user data points at that record, and the component holds it
 * too. SyncTransforms places bodies, then rebuilds changed shapes in their holder's frame, then
 * sets masses, and both the step and the queries start with it. A step then applies forces,
 * solves, writes poses to the objects and compares touching pairs with those of the step before.
 * Callbacks go out last, when no loop here is walking the records any more.
 */
#include "engine/physics/physics2d.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/camera.h"
#include "engine/core/stable_sort.h"
#include "engine/core/world.h"
#include "engine/physics/physics2d_internal.h"

namespace pk {

using namespace detail;

namespace detail {
struct ImpulseListener;
}

namespace {

// Largest difference per stored value that still counts as the same geometry. The comparison is
// with what was built, not with the last step, so slow drift adds up: 0.00005 keeps the fixtures,
// 0.0002 rebuilds them.
constexpr float kGeometryTolerance = 1e-4f;

b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }

// Counts the ancestors: 0 for a root, 2 for a grandchild. WriteBack sorts by it to place parents
// before their children.
int Depth(const Object& o) {
  int d = 0;
  for (const Object* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}

// Matches by address and destroys the record along with its entry, so `rec` must not be used
// afterwards.
template <class T, class P>
void EraseRec(std::vector<std::unique_ptr<T>>& v, P* rec) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](const std::unique_ptr<T>& p) { return p.get() == rec; }), v.end());
}

// The shape in the holder body's frame, flattened: per piece a count (negative: circle) then
// values; written over `g`, in the room it has.
void LocalGeometry(const Collider2D::WorldShape& ws, const b2Transform& xf, std::vector<float>& g) {
  g.clear();
  if (ws.isCircle) {
    b2Vec2 c = b2MulT(xf, ToB2(ws.circleCenter));
    // A circle takes four floats. A box takes nine: the count 4, then four x, y pairs. A shape
    // without area leaves the list empty.
    g.insert(g.end(), {-1, c.x, c.y, ws.circleRadius});
    return;
  }
  for (auto& poly : ws.polygons) {
    g.push_back(static_cast<float>(poly.size()));
    for (Vec2 p : poly) {
      b2Vec2 l = b2MulT(xf, ToB2(p));
      g.push_back(l.x);
      g.push_back(l.y);
    }
  }
}

// The counts are compared along with the coordinates, so a piece that gains a corner fails even
// when the totals agree. Two empty lists match, which spares a shape without area a rebuild at
// every sync.
bool Close(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > kGeometryTolerance) return false;
  return true;
}

// True when a polygon's points, offset and place, and its holder's pose, are exactly those its
// geometry was last worked out from.
bool SamePolygonInputs(const PolygonCollider2D& c, const Mat4& matrix, const b2Transform& xf, const Collider2DRec& rec) {
  // Compared without tolerance: a false answer costs no more than the full path, where Close has
  // the last word.
  if (!(c.offset == rec.polygonOffset) || c.points.size() != rec.polygonPoints.size()) return false;
  for (size_t i = 0; i < c.points.size(); ++i)
    if (!(c.points[i] == rec.polygonPoints[i])) return false;
  if (!std::equal(std::begin(matrix.m), std::end(matrix.m), std::begin(rec.polygonMatrix.m))) return false;
  return xf.p.x == rec.polygonXf.p.x && xf.p.y == rec.polygonXf.p.y && xf.q.s == rec.polygonXf.q.s &&
         xf.q.c == rec.polygonXf.q.c;
}

// The holder-local geometry a box or circle would be built with, compared with what was built,
// without building anything (the same corners, orientation and tolerance as the full path).
bool SameLocalGeometry(const Collider2D& c, const b2Transform& xf, const std::vector<float>& built) {
  const Mat4 m = c.object().WorldMatrix();
  auto toWorld = [&](Vec2 p) {
    Vec3 w = m.TransformPoint({p.x + c.offset.x, p.y + c.offset.y, 0});
    return Vec2{w.x, w.y};
  };
  if (c.kind() == Collider2D::Kind::Circle) {
    if (built.size() != 4 || built[0] != -1) return false;
    const Vec3 s = c.object().lossyScale();
    // A circle stays a circle under uneven scale by taking the larger axis: radius 0.5 at scale
    // (2, -3) gives 1.5.
    const float r = std::fabs(static_cast<const CircleCollider2D&>(c).radius) * std::max(std::fabs(s.x), std::fabs(s.y));
    const b2Vec2 l = b2MulT(xf, ToB2(toWorld({0, 0})));
    const std::vector<float>::value_type g[4] = {-1, l.x, l.y, r};
    for (int i = 1; i < 4; ++i)
      if (std::fabs(g[i] - built[static_cast<size_t>(i)]) > kGeometryTolerance) return false;
    return true;
  }
  if (c.kind() != Collider2D::Kind::Box || built.size() != 9 || built[0] != 4) return false;
  const Vec2 h = static_cast<const BoxCollider2D&>(c).size * 0.5f;
  Vec2 pts[4] = {toWorld({-h.x, -h.y}), toWorld({h.x, -h.y}), toWorld({h.x, h.y}), toWorld({-h.x, h.y})};
  float area = 0;
  // Twice the signed area. It is negative for a clockwise round, as when one axis is mirrored, and
  // the corners are then reversed to match the counter-clockwise order of the built geometry.
  for (int i = 0; i < 4; ++i) area += pts[i].x * pts[(i + 1) % 4].y - pts[(i + 1) % 4].x * pts[i].y;
  if (area < 0) std::reverse(std::begin(pts), std::end(pts));
  b2Vec2 local[4];
  for (int i = 0; i < 4; ++i) local[i] = b2MulT(xf, ToB2(pts[i]));
  // The same corners from another one on are the same box: a box turned to face the other way
  // (a fish's scale flipped) starts its round at the opposite corner.
  for (int start = 0; start < 4; ++start) {
    bool same = true;
    for (int i = 0; i < 4 && same; ++i) {
      // Index 0 of `built` holds the count, so corner i sits at 1 + 2i and 2 + 2i: corner 3 is at
      // 7 and 8.
      const b2Vec2 l = local[(start + i) % 4];
      same = std::fabs(l.x - built[static_cast<size_t>(1 + 2 * i)]) <= kGeometryTolerance &&
             std::fabs(l.y - built[static_cast<size_t>(2 + 2 * i)]) <= kGeometryTolerance;
    }
    if (same) return true;
  }
  return false;
}

// Appends the fixtures whose broad-phase boxes meet the queried box; returning true keeps the
// query going. The boxes are looser than the shapes, so the caller still needs an exact overlap
// test, and it must clear the list first.
struct Collect : b2QueryCallback {
  std::vector<b2Fixture*>* found = nullptr;
  bool ReportFixture(b2Fixture* f) override {
    found->push_back(f);
    return true;
  }
};

// Box2D hands out the impulses only while it solves (also in its continuous phase, where a fast
// body's first touch is resolved), so they are summed here per contact for the step.
}  // namespace
// A handful of contacts touch at a time: a list searched in turn beats a map, and keeps its room
// from step to step.
struct detail::ImpulseListener : b2ContactListener {
  // Keyed by the contact's address, which means something for one step only, since Box2D may free
  // a contact and reuse its memory. PhysicsStep empties the list before solving.
  std::vector<std::pair<const b2Contact*, float>> impulses;
  // Finds or adds the contact's sum. The reference lasts until the next new contact is added, as
  // the list may then move.
  float& At(const b2Contact* contact) {
    for (auto& [c, sum] : impulses)
      if (c == contact) return sum;
    return impulses.emplace_back(contact, 0.0f).second;
  }
  // A touching contact that was not solved in this step has no entry and counts as 0.
  float Of(const b2Contact* contact) const {
    for (const auto& [c, sum] : impulses)
      if (c == contact) return sum;
    return 0;
  }
  // Adds up the manifold's points, then adds to what the contact already has: points of 1.5 and 2
  // give 3.5, and a second call with 1 makes it 4.5.
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override {
    float sum = 0;
    for (int i = 0; i < impulse->count; ++i) sum += impulse->normalImpulses[i];
    At(contact) += sum;
  }
};

namespace {
// The pointer is the record's address set in SyncCollider. Records are held by unique_ptr, so
// their addresses stay put while the vectors around them grow.
Collider2DRec* RecOf(b2Fixture* f) { return reinterpret_cast<Collider2DRec*>(f->GetUserData().pointer); }

}  // namespace

// What one step gathers, kept between steps for its room.
struct detail::StepScratch2D {
  // One touching pair of shapes, however many fixtures of theirs meet. The key is (smaller id,
  // larger id) and `a` is the shape with the smaller id, so a pair has the same key from step to
  // step.
  struct Touch {
    std::pair<uint64_t, uint64_t> key;
    Collider2DRec* a;
    Collider2DRec* b;
    bool trigger;
    float impulse = 0;
    Vec2 point;
    Vec2 normalAB;  // from a towards b
  };
  std::vector<Touch> now;
  std::vector<std::pair<uint64_t, uint64_t>> triggers, collisions;
  std::vector<Body2DRec*> order;
  std::vector<b2Fixture*> found;
  // The touch for this pair, added as `fresh` when it is the first this step.
  Touch& Add(const Touch& fresh) {
    // A pair found again keeps the point and normal of its first contact. Two triggers that
    // overlap are found from both sides and end up as one entry here. The reference is good until
    // the next Add.
    for (Touch& t : now)
      if (t.key == fresh.key) return t;
    return now.emplace_back(fresh);
  }
};

Physics2D::Physics2D(World& world) : world_(world), b2_(std::make_unique<b2World>(ToB2(kDefaultGravity))) {
  scratch_ = std::make_unique<detail::StepScratch2D>();
  // Nothing sleeps: a static shape moved by a script must still wake what it touches.
  b2_->SetAllowSleeping(false);
  // Box2D keeps the bare pointer, so the listener must live as long as b2_ can step.
  listener_ = std::make_unique<ImpulseListener>();
  b2_->SetContactListener(listener_.get());
}

// Components may outlive this world. Clearing their record pointers makes a later Unregister
// return early instead of reaching into freed records.
Physics2D::~Physics2D() {
  for (auto& c : colliders_) c->collider->rec_.value = nullptr;
  for (auto& b : bodies_) b->rb->rec_.value = nullptr;
  colliders_.clear();
  spareColliders_.clear();
  bodies_.clear();
  b2_.reset();  // takes every body and fixture with it
}

void Physics2D::SetGravity(Vec2 gravity) {
  gravity_ = gravity;
  b2_->SetGravity(ToB2(gravity));
}

// ---------------------------------------------------------------- registration

void Physics2D::Register(Collider2D& c) {
  // Registering twice does nothing. No fixture is made here; the next SyncTransforms builds it.
  if (c.rec_.value) return;
  std::unique_ptr<Collider2DRec> rec;
  if (spareColliders_.empty()) {
    rec = std::make_unique<Collider2DRec>();
    // A box or circle's one fixture and geometry, so its first build allocates nothing more.
    rec->fixtures.reserve(1);
    rec->geometry.reserve(9);
  } else {
    // A shape switched off and on again (a pooled object) takes a record back, its lists' room
    // with it: coming back costs no allocation.
    rec = std::move(spareColliders_.back());
    spareColliders_.pop_back();
    // The lists are moved out before the reset, because assigning a new record would replace them
    // and lose their room.
    std::vector<b2Fixture*> fixtures = std::move(rec->fixtures);
    std::vector<float> geometry = std::move(rec->geometry);
    std::vector<Vec2> points = std::move(rec->polygonPoints);
    *rec = Collider2DRec{};
    rec->fixtures = std::move(fixtures);
    rec->geometry = std::move(geometry);
    rec->polygonPoints = std::move(points);
    rec->fixtures.clear();
    rec->geometry.clear();
    rec->polygonPoints.clear();
  }
  rec->physics = this;
  rec->collider = &c;
  // A reused record gets a new id too, so pairs remembered under the old one no longer match: a
  // shape that comes back while overlapping sends a new enter.
  rec->id = nextId_++;
  c.rec_.value = rec.get();
  colliders_.push_back(std::move(rec));
}

void Physics2D::Unregister(Collider2D& c) {
  Collider2DRec* rec = c.rec_.value;
  if (!rec) return;
  // Must come before the shape's own body is destroyed, since that body may be the holder the
  // fixtures are removed from.
  DestroyFixtures(*rec);
  if (rec->ownBody) b2_->DestroyBody(rec->ownBody);
  rec->ownBody = nullptr;
  c.rec_.value = nullptr;
  auto it = std::find_if(colliders_.begin(), colliders_.end(), [&](const auto& p) { return p.get() == rec; });
  if (it == colliders_.end()) return;
  rec->collider = nullptr;
  // Kept for the next shape registered, up to as many as were ever registered at once.
  spareColliders_.push_back(std::move(*it));
  colliders_.erase(it);
}

void Physics2D::Register(RigidBody2D& b) {
  if (b.rec_.value) return;
  auto rec = std::make_unique<Body2DRec>();
  rec->physics = this;
  rec->rb = &b;
  rec->id = nextId_++;
  b2BodyDef def;
  def.type = b.isKinematic ? b2_kinematicBody : b2_dynamicBody;
  const Object& o = b.object();
  def.position = ToB2({o.position().x, o.position().y});
  def.angle = Angle2D(o.rotation());
  // The component's stored velocities, where Unregister leaves the last ones, start the new body.
  // Angular velocity is in degrees there: 90 becomes about 1.571 radians per second.
  def.linearVelocity = ToB2(b.velocity_);
  def.angularVelocity = b.angularVelocity_ * kDeg2Rad;
  def.userData.pointer = reinterpret_cast<uintptr_t>(rec.get());
  rec->body = b2_->CreateBody(&def);
  b.rec_.value = rec.get();
  bodies_.push_back(std::move(rec));
}

void Physics2D::Unregister(RigidBody2D& b) {
  Body2DRec* rec = b.rec_.value;
  if (!rec) return;
  // Read before DestroyBody, after which the body is gone.
  b.velocity_ = FromB2(rec->body->GetLinearVelocity());
  b.angularVelocity_ = rec->body->GetAngularVelocity() * kRad2Deg;
  // Its shapes go with the Box2D body; they come back as static ones at the next sync.
  for (auto& c : colliders_) {
    if (c->holder == rec->body) {
      // Dropped without DestroyFixture, as DestroyBody below frees them. With `built` false the
      // old geometry is not compared, and the next sync builds anew.
      c->fixtures.clear();
      c->holder = nullptr;
      c->built = false;
    }
    if (c->owner == rec) c->owner = nullptr;
  }
  b2_->DestroyBody(rec->body);
  b.rec_.value = nullptr;
  EraseRec(bodies_, rec);
}

// ---------------------------------------------------------------- sync

void Physics2D::DestroyFixtures(Collider2DRec& rec) {
  if (rec.holder)
    for (b2Fixture* f : rec.fixtures) rec.holder->DestroyFixture(f);
  // Losing a fixture changes what Box2D works out as the body's mass, so ApplyMass must run again.
  // A shape's own static body needs none of this.
  if (rec.owner && rec.holder == rec.owner->body) rec.owner->massDirty = true;
  rec.fixtures.clear();
  rec.geometry.clear();
  rec.holder = nullptr;
  rec.built = false;
}

// The nearest registered body wins. One that has no record is passed over and the walk goes on up,
// so a shape may belong to its grandparent's body while its parent's is switched off.
Body2DRec* Physics2D::OwnerBodyOf(const Collider2D& c) const {
  // Runs for every shape each step: walk the components in place rather than collect them.
  for (const Object* o = &c.object(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<RigidBody2D*>(comp.get()); rb && rb->rec_.value) return rb->rec_.value;
  return nullptr;
}

void Physics2D::SyncBody(Body2DRec& body) {
  RigidBody2D& rb = *body.rb;
  b2Body& b = *body.body;
  // Setting the type makes Box2D recompute the mass from the fixtures, so the wanted mass has to
  // be applied again.
  if (!body.propsValid || rb.isKinematic != body.kinematic) {
    b.SetType(rb.isKinematic ? b2_kinematicBody : b2_dynamicBody);
    body.massDirty = true;
  }
  if (!body.propsValid || rb.mass != body.mass) body.massDirty = true;
  body.kinematic = rb.isKinematic;
  body.mass = rb.mass;
  b.SetGravityScale(rb.gravityScale);
  b.SetLinearDamping(std::max(0.0f, rb.linearDamping));
  b.SetAngularDamping(std::max(0.0f, rb.angularDamping));
  if (!body.propsValid || rb.freezeRotation != body.freezeRotation) b.SetFixedRotation(rb.freezeRotation);
  body.freezeRotation = rb.freezeRotation;
  body.propsValid = true;

  const Object& o = rb.object();
  Vec3 p = o.position();
  Quat q = o.rotation();
  // The pose is pushed when the object is no longer where the last sync or WriteBack left it,
  // which means something else moved it. Otherwise Box2D's own position and angle stand, including
  // full turns that Angle2D could not give back.
  if (!body.poseValid || !(p == body.lastPos) || !(q == body.lastRot)) {
    float angle = Angle2D(q);
    b.SetTransform(ToB2({p.x, p.y}), angle);
    // The base from which WriteBack measures how far the body turned.
    body.angleAtSync = angle;
    body.lastPos = p;
    body.lastRot = q;
    body.poseValid = true;
  }
  body.depth = Depth(o);
}

void Physics2D::SyncCollider(Collider2DRec& rec) {
  Collider2D& c = *rec.collider;
  const Object& o = c.object();
  Body2DRec* owner = OwnerBodyOf(c);
  if (owner != rec.owner) {
    // Done while rec.owner is still the old body, so that the old one is marked for a new mass.
    DestroyFixtures(rec);
    rec.owner = owner;
  }
  b2Body* holder;
  if (owner) {
    // A shape that now has a body gives up its static one; the fixtures go first because they may
    // hang on it.
    if (rec.ownBody) {
      DestroyFixtures(rec);
      b2_->DestroyBody(rec.ownBody);
      rec.ownBody = nullptr;
    }
    holder = owner->body;
  } else {
    Vec2 pos{o.position().x, o.position().y};
    float angle = Angle2D(o.rotation());
    if (!rec.ownBody) {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = ToB2(pos);
      def.angle = angle;
      rec.ownBody = b2_->CreateBody(&def);
      rec.placedValid = false;
    }
    // Moving a static body makes Box2D update its broad phase, so it is done on a real change of
    // place or angle only.
    if (!rec.placedValid || !(pos == rec.placedPos) || angle != rec.placedAngle) {
      rec.ownBody->SetTransform(ToB2(pos), angle);
      rec.placedPos = pos;
      rec.placedAngle = angle;
      rec.placedValid = true;
    }
    holder = rec.ownBody;
  }

  // A box or circle that only moved with its holder keeps its holder-local geometry: check that on
  // the stack first, so resting and carried triggers cost no allocation each physics step.
  if (rec.built && rec.holder == holder && rec.trigger == c.isTrigger && rec.friction == c.friction &&
      rec.bounciness == c.bounciness && SameLocalGeometry(c, holder->GetTransform(), rec.geometry))
    return;
  const bool polygon = c.kind() == Collider2D::Kind::Polygon;
  const Mat4 matrix = polygon ? o.WorldMatrix() : Mat4::Identity();
  if (polygon && rec.built && rec.holder == holder && rec.trigger == c.isTrigger && rec.friction == c.friction &&
      rec.bounciness == c.bounciness && SamePolygonInputs(static_cast<const PolygonCollider2D&>(c), matrix,
                                                          holder->GetTransform(), rec))
    return;
  if (polygon) {
    // Stored before the tolerance check below can return, so the next sync's exact check sees
    // these inputs even when the fixtures stay.
    rec.polygonPoints = static_cast<const PolygonCollider2D&>(c).points;
    rec.polygonOffset = c.offset;
    rec.polygonMatrix = matrix;
    rec.polygonXf = holder->GetTransform();
  }
  Collider2D::WorldShape ws = c.ComputeWorldShape();
  std::vector<float>& geometry = geometryScratch_;
  LocalGeometry(ws, holder->GetTransform(), geometry);
  // A polygon carried along by its holder gets this far, as its matrix and the holder's pose both
  // changed, but in the holder's frame its corners are the same and the fixtures stay.
  if (rec.built && rec.holder == holder && rec.trigger == c.isTrigger && rec.friction == c.friction &&
      rec.bounciness == c.bounciness && Close(geometry, rec.geometry))
    return;
  // Clears the holder, geometry and `built`, so the record is filled in after this call, not
  // before.
  DestroyFixtures(rec);
  rec.holder = holder;
  rec.geometry.assign(geometry.begin(), geometry.end());
  rec.trigger = c.isTrigger;
  rec.friction = c.friction;
  rec.bounciness = c.bounciness;
  rec.built = true;

  b2FixtureDef def;
  def.isSensor = c.isTrigger;
  def.friction = c.friction;
  def.restitution = c.bounciness;
  // An equal density, for triggers too, makes Box2D weigh shapes by area; ApplyMass then scales
  // the total to the body's mass.
  def.density = 1;
  def.userData.pointer = reinterpret_cast<uintptr_t>(&rec);
  const b2Transform& xf = holder->GetTransform();
  if (ws.isCircle) {
    b2CircleShape circle;
    circle.m_p = b2MulT(xf, ToB2(ws.circleCenter));
    circle.m_radius = ws.circleRadius;
    // CreateFixture copies the shape, so a local one is enough.
    def.shape = &circle;
    rec.fixtures.push_back(holder->CreateFixture(&def));
  } else {
    for (auto& poly : ws.polygons) {
      b2Vec2 pts[b2_maxPolygonVertices];
      int n = static_cast<int>(std::min<size_t>(poly.size(), b2_maxPolygonVertices));
      for (int i = 0; i < n; ++i) pts[i] = b2MulT(xf, ToB2(poly[i]));
      b2PolygonShape shape;
      shape.Set(pts, n);  // pieces come checked from ComputeWorldShape
      def.shape = &shape;
      rec.fixtures.push_back(holder->CreateFixture(&def));
    }
  }
  if (owner) owner->massDirty = true;
}

// Gives a dynamic body the component's mass while keeping the center that its shapes produce.
void Physics2D::ApplyMass(Body2DRec& body) {
  body.massDirty = false;
  b2Body& b = *body.body;
  b.ResetMassData();
  if (b.GetType() != b2_dynamicBody) return;
  b2MassData md;
  b.GetMassData(&md);
  // Keeps a zero or negative mass from reaching Box2D.
  float mass = std::max(body.mass, 1e-4f);
  if (md.mass > 0) {
    // Inertia grows with the mass: shapes of total area 2 weigh 2, so a wanted mass of 6 triples
    // the inertia.
    md.I *= mass / md.mass;
    md.mass = mass;
  } else {
    // Without mass from shapes, the center is the body's origin and a small inertia lets it turn:
    // mass 2 gives 0.2.
    md.mass = mass;
    md.center = {0, 0};
    md.I = 0.1f * mass;
  }
  b.SetMassData(&md);
}

// The order matters. Shapes are worked out against their holder's transform, so bodies come first;
// adding or removing fixtures resets the mass, so masses come last.
void Physics2D::SyncTransforms() {
  for (auto& b : bodies_) SyncBody(*b);
  for (auto& c : colliders_) SyncCollider(*c);
  for (auto& b : bodies_)
    if (b->massDirty) ApplyMass(*b);
}

// ---------------------------------------------------------------- step

void Physics2D::PhysicsStep(World&, float dt) {
  SyncTransforms();
  for (auto& b : bodies_) {
    // Taken before the solver changes it, so that events report the speed of approach and not what
    // is left after the bounce.
    b->preVel = b->body->GetLinearVelocity();
    RigidBody2D& rb = *b->rb;
    if (!b->kinematic) b->body->ApplyForceToCenter(ToB2(rb.pendingForce_), true);
    // A force lasts one step. A kinematic body's is dropped unused.
    rb.pendingForce_ = {};
  }
  listener_->impulses.clear();
  // 8 velocity and 3 position iterations.
  b2_->Step(dt, 8, 3);
  // Poses are written first so that callbacks see the objects where the step left them. Contacts
  // are gathered in full before delivery, because callbacks may unregister shapes and change the
  // lists being walked.
  WriteBack();
  GatherContacts();
  detail::DeliverContacts(world_, pending_);
}

void Physics2D::WriteBack() {
  auto& order = scratch_->order;
  order.clear();
  for (auto& b : bodies_) order.push_back(b.get());
  // Placing a parent carries its children along, so a child must be placed after it to end at its
  // own body's pose.
  StableSortInPlace(order.begin(), order.end(), [](Body2DRec* l, Body2DRec* r) { return l->depth < r->depth; });
  for (Body2DRec* b : order) {
    Object& o = b->rb->object();
    b2Vec2 p = b->body->GetPosition();
    float angle = b->body->GetAngle();
    o.SetPosition({p.x, p.y, o.position().z});
    // Turn by what the body turned, so rotations about x and y (a mirrored sprite) survive.
    float delta = angle - b->angleAtSync;
    // An angle of 0.5 at sync and 0.6 now turns the object by 0.1 radians, about 5.73 degrees,
    // about world z.
    if (delta != 0) o.SetRotation((Quat::AngleAxis(delta * kRad2Deg, {0, 0, 1}) * o.rotation()).Normalized());
    b->angleAtSync = angle;
  }
  // Read back from the objects rather than taken from Box2D: going through a parent's transform
  // may round, and SyncBody compares exactly, so any difference would look like a move by a
  // script.
  for (Body2DRec* b : order) {
    b->lastPos = b->rb->object().position();
    b->lastRot = b->rb->object().rotation();
  }
}

void Physics2D::GatherContacts() {
  using Touch = detail::StepScratch2D::Touch;
  detail::StepScratch2D& scratch = *scratch_;
  auto& now = scratch.now;
  now.clear();
  // Leaves out pairs of shapes on one object or in one body. Two shapes without a body do count,
  // since a null owner is not a shared one.
  auto skip = [](const Collider2DRec* x, const Collider2DRec* y) {
    if (!x || !y || x == y) return true;
    if (&x->collider->object() == &y->collider->object()) return true;
    return x->owner && x->owner == y->owner;  // parts of one body
  };
  Collect query;
  query.found = &scratch.found;
  // Triggers are looked up by query because Box2D makes no contact between two bodies of which
  // neither is dynamic, such as a static trigger and a static shape moved by hand.
  for (auto& rp : colliders_) {
    Collider2DRec* rec = rp.get();
    if (!rec->trigger) continue;
    for (b2Fixture* f : rec->fixtures) {
      b2AABB box;
      f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
      scratch.found.clear();
      b2_->QueryAABB(&query, box);
      for (b2Fixture* g : scratch.found) {
        Collider2DRec* other = RecOf(g);
        if (skip(rec, other)) continue;
        // The query goes by boxes; this tests the shapes themselves. Child 0 is the whole of a
        // circle or polygon.
        if (!b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, f->GetBody()->GetTransform(), g->GetBody()->GetTransform()))
          continue;
        Collider2DRec* a = rec->id < other->id ? rec : other;
        Collider2DRec* b = a == rec ? other : rec;
        scratch.Add(Touch{{a->id, b->id}, a, b, true, 0, {}, {}});
      }
    }
  }
  for (b2Contact* c = b2_->GetContactList(); c; c = c->GetNext()) {
    // Sensor contacts were covered by the queries above.
    if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    Collider2DRec* ra = RecOf(c->GetFixtureA());
    Collider2DRec* rb = RecOf(c->GetFixtureB());
    if (skip(ra, rb)) continue;
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    const b2Manifold* m = c->GetManifold();
    float impulse = listener_->Of(c);
    Vec2 n = FromB2(wm.normal);
    Vec2 point = m->pointCount ? FromB2(wm.points[0]) : Vec2{};
    // Box2D's normal points from fixture A to fixture B, so swapping the sides turns it around:
    // ids 7 and 3 with normal (0, 1) become 3 and 7 with (0, -1).
    if (ra->id > rb->id) {
      std::swap(ra, rb);
      n = n * -1;
    }
    // Added with impulse 0 and then summed, so a pair touching through several convex pieces
    // reports their total.
    scratch.Add(Touch{{ra->id, rb->id}, ra, rb, false, 0, point, n}).impulse += impulse;
  }

  auto velocityOf = [](const Collider2DRec& r) { return r.owner ? FromB2(r.owner->preVel) : Vec2{}; };
  auto send = [&](Collider2DRec& self, Collider2DRec& other, ContactKind kind, const Touch* t, bool selfIsA) {
    ContactEvent ev;
    ev.is2D = true;
    if (t) {
      ev.impulse = t->impulse;
      ev.point = {t->point.x, t->point.y, self.collider->object().position().z};
      Vec2 n = selfIsA ? t->normalAB * -1 : t->normalAB;  // pointing at self: the way it is pushed
      ev.normal = {n.x, n.y, 0};
      // The other side's velocity as seen from self: falling at (0, -5) onto a static floor gives
      // (0, 5).
      Vec2 rv = velocityOf(other) - velocityOf(self);
      ev.relativeVelocity = {rv.x, rv.y, 0};
    }
    Handle<Object> otherObj = other.collider->object().handle();
    Object& target = self.collider->object();
    pending_.push_back({target.handle(), otherObj, kind, ev});
    // A shape on a child object also reports to the object that holds its body.
    if (self.owner && &self.owner->rb->object() != &target)
      pending_.push_back({self.owner->rb->object().handle(), otherObj, kind, ev});
  };

  // In the pairs' order, as the events have always gone out.
  std::sort(now.begin(), now.end(), [](const Touch& l, const Touch& r) { return l.key < r.key; });
  auto& triggers = scratch.triggers;
  auto& collisions = scratch.collisions;
  triggers.clear();
  collisions.clear();
  for (const Touch& t : now) {
    const auto& key = t.key;
    auto& seen = t.trigger ? triggerPairs_ : collisionPairs_;
    (t.trigger ? triggers : collisions).push_back(key);  // sorted, as `now` is
    // A pair already in the sorted list of the last step is not new and sends nothing. Present in
    // steps 1 and 2 means one enter, in step 1.
    if (std::binary_search(seen.begin(), seen.end(), key)) continue;
    ContactKind kind = t.trigger ? ContactKind::TriggerEnter : ContactKind::CollisionEnter;
    send(*t.a, *t.b, kind, t.trigger ? nullptr : &t, true);
    send(*t.b, *t.a, kind, t.trigger ? nullptr : &t, false);
  }
  // Exits only while both shapes are still in the world: a shape switched off just goes quiet.
  for (const auto& key : triggerPairs_) {
    if (std::binary_search(triggers.begin(), triggers.end(), key)) continue;
    Collider2DRec* a = nullptr;
    Collider2DRec* b = nullptr;
    // Ids are not given out twice, so a shape unregistered since the last step is not found and
    // its pair ends without an exit.
    for (auto& c : colliders_) {
      if (c->id == key.first) a = c.get();
      if (c->id == key.second) b = c.get();
    }
    if (!a || !b || a->fixtures.empty() || b->fixtures.empty()) continue;
    send(*a, *b, ContactKind::TriggerExit, nullptr, true);
    send(*b, *a, ContactKind::TriggerExit, nullptr, false);
  }
  // This step's pairs become the ones to compare with next time. Collision pairs that part send
  // nothing, but leaving the list lets their next touch count as an enter.
  triggerPairs_.swap(triggers);
  collisionPairs_.swap(collisions);
}

// ---------------------------------------------------------------- queries

Collider2D* Physics2D::OverlapPoint(Vec2 p) {
  SyncTransforms();
  // Trigger shapes are found as well as solid ones.
  for (auto& rec : colliders_)
    for (b2Fixture* f : rec->fixtures)
      if (f->TestPoint(ToB2(p))) return rec->collider;
  return nullptr;
}

bool Physics2D::HitTest(World& world, Vec2 screenPx, PointerHit& out) {
  Camera* cam = Camera::Main(world);
  if (!cam) return false;
  SyncTransforms();
  Ray ray = cam->ScreenPointToRay(screenPx);
  // A ray nearly parallel to the z planes would divide by almost nothing, so it hits nothing.
  if (std::fabs(ray.direction.z) < 1e-6f) return false;
  float best = INFINITY;
  for (auto& rec : colliders_) {
    if (rec->fixtures.empty()) continue;
    float z = rec->collider->object().position().z;
    // The ray parameter at the object's z plane: from z -10 with direction z 1, an object at z 2
    // gives 12.
    float t = (z - ray.origin.z) / ray.direction.z;
    // Planes behind the origin are passed over. On equal distance the shape registered first keeps
    // the hit.
    if (t < 0 || t >= best) continue;
    Vec3 p = ray.At(t);
    for (b2Fixture* f : rec->fixtures) {
      if (!f->TestPoint(ToB2({p.x, p.y}))) continue;
      best = t;
      out.object = &rec->collider->object();
      out.distance = t;
      out.point = p;
      break;
    }
  }
  // `out` is left untouched when nothing was hit.
  return best < INFINITY;
}

void Physics2D::Dump(const World&, nlohmann::json& root) const {
  root["physics2d"] = {{"gravity", {gravity_.x, gravity_.y}}, {"bodies", bodies_.size()}, {"colliders", colliders_.size()}};
}

}  // namespace pk
