/*
 * Maintains the scene tree and derives world poses from it. An object is owned by its parent's
 * list, or by the world's root list when it has no parent, and a second list of raw pointers
 * mirrors each owning list in the same order. Only local transform values are stored, so world
 * values are worked out by walking up parent_ on each call and cost more the deeper the object
 * sits. Changes of active flag or parent end in the world's RefreshActive, which is given the
 * parent's effective state.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace pk {

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

Object::~Object() = default;

Object& Object::root() {
  Object* o = this;
  while (o->parent_) o = o->parent_;
  return *o;
}

// Searches the list in order; -1 means the object is not in the list it should belong to.
int Object::siblingIndex() const {
  const auto& list = parent_ ? parent_->childPtrs_ : world_->rootPtrs_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  world_->RefreshActive(*this, parent_ ? parent_->activeInHierarchy_ : true);
}

void Object::SetParent(Object* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // A cycle would leave the walks up parent_, such as root() and WorldMatrix(), without an end.
  PK_ASSERT(newParent != this && !(newParent && newParent->IsChildOf(*this)), "SetParent would make a cycle: ", name_);
  PK_ASSERT(!newParent || &newParent->world() == world_, "SetParent across worlds");
  Vec3 wp;
  Quat wr;
  Vec3 ws;
  if (worldPositionStays) {
    // Read before parent_ changes, since these values are computed through the old parents.
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  // Take ownership out of the old place.
  std::unique_ptr<Object> owned;
  auto& oldOwners = parent_ ? parent_->children_ : world_->roots_;
  auto& oldPtrs = parent_ ? parent_->childPtrs_ : world_->rootPtrs_;
  for (auto it = oldOwners.begin(); it != oldOwners.end(); ++it)
    if (it->get() == this) {
      // Ownership moves out before the erase; erasing a filled slot would delete this object in
      // the middle of its own method.
      owned = std::move(*it);
      oldOwners.erase(it);
      break;
    }
  std::erase(oldPtrs, this);
  PK_ASSERT(owned != nullptr, "object not found under its parent: ", name_);
  parent_ = newParent;
  if (newParent) {
    newParent->children_.push_back(std::move(owned));
    newParent->childPtrs_.push_back(this);
    // Gaining a parent clears the flag, and moving back to the root does not restore it.
    survivesLoads_ = false;
  } else {
    world_->roots_.push_back(std::move(owned));
    world_->rootPtrs_.push_back(this);
  }
  if (worldPositionStays) {
    // Runs after parent_ is set, because both setters convert through the new parent.
    SetPosition(wp);
    SetRotation(wr);
    Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::One();
    // A world scale of 6 under a parent scale of 2 becomes 3 locally. An axis where the parent's
    // scale is 0 takes the world value as it is, avoiding the division.
    localScale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
  }
  world_->RefreshActive(*this, parent_ ? parent_->activeInHierarchy_ : true);
}

bool Object::IsChildOf(const Object& ancestor) const {
  for (const Object* o = parent_; o; o = o->parent_)
    if (o == &ancestor) return true;
  return false;
}

// Takes one name per step and the first match among siblings, without going back to try a later
// sibling of the same name. An empty path returns this object.
Object* Object::FindChild(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Object* next = nullptr;
    for (Object* c : cur->childPtrs_)
      if (!c->destroyPending_ && c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Object*>(cur);
}

std::string Object::Path() const {
  std::string p;
  PathInto(p);
  return p;
}

// Sizes the string first, then fills it from the end: "Canvas/Button" needs 6 + 1 + 6 = 13, so
// "Button" goes in at 7, the slash at 6 and "Canvas" at 0.
void Object::PathInto(std::string& out) const {
  size_t length = name_.size();
  for (const Object* o = parent_; o; o = o->parent_) length += o->name_.size() + 1;
  out.resize(length);
  // From the object up to the root, each name written right to left in its place.
  size_t end = length;
  for (const Object* o = this; o; o = o->parent_) {
    end -= o->name_.size();
    out.replace(end, o->name_.size(), o->name_);
    if (end > 0) out[--end] = '/';
  }
}

Mat4 Object::WorldMatrix() const {
  Mat4 m = LocalMatrix();
  for (const Object* o = parent_; o; o = o->parent_) m = o->LocalMatrix() * m;
  return m;
}

Vec3 Object::position() const {
  if (!parent_) return localPosition;
  return parent_->WorldMatrix().TransformPoint(localPosition);
}

void Object::SetPosition(Vec3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  localPosition = parent_->WorldMatrix().Inverse().TransformPoint(world);
}

Quat Object::rotation() const {
  Quat q = localRotation;
  for (const Object* o = parent_; o; o = o->parent_) q = o->localRotation * q;
  return q;
}

void Object::SetRotation(Quat world) {
  // Solves parent * local = world for local; normalizing removes the rounding drift of the
  // product.
  localRotation = parent_ ? (parent_->rotation().Inverse() * world).Normalized() : world;
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate under a rotated
// parent with uneven scale.
Vec3 Object::lossyScale() const {
  Vec3 s = localScale;
  for (const Object* o = parent_; o; o = o->parent_) s = Scale(s, o->localScale);
  return s;
}

// The component gets its owner and slot and enters the list before activation, so code run by
// activation can already find it. cloners_ must grow in step with components_; a null cloner marks
// a type that cannot be copied.
Component* Object::AttachComponent(std::unique_ptr<Component> c, std::unique_ptr<Component> (*cloner)(const Component&)) {
  Component* raw = c.get();
  raw->object_ = this;
  raw->slot_ = world_->AllocSlot(raw);
  components_.push_back(std::move(c));
  cloners_.push_back(cloner);
  if (activeInHierarchy_) world_->ActivateComponent(*raw);
  return raw;
}

}  // namespace pk
