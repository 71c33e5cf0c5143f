/*
 * Creates, clones, switches and searches the objects of a world, and keeps the slots behind their
 * handles. New objects go through NewObject, which takes a slot, links the object to its parent or
 * the roots and calls RefreshActive. That works out whether the object is active and passes a
 * change to its components first and its children after, which in turn feeds the update list and
 * the start queue. Component callbacks may destroy or switch objects midway, so the walk holds
 * handles and checks the state again after them.
 */
#include "engine/core/world.h"

#include "engine/core/log.h"

namespace pk {

// ---------------------------------------------------------------- handles

namespace {
// Live worlds by serial. The game has one thread; tests make worlds one after another.
std::vector<World*>& Worlds() {
  static std::vector<World*> worlds{nullptr};  // serial 0 names no world
  return worlds;
}
}  // namespace

// Generation 0 marks an empty handle. A handle that outlives its world also resolves to null,
// because the world's entry is cleared but its serial is not given out again.
void* detail::ResolveSlot(const SlotRef& ref) {
  if (ref.generation == 0) return nullptr;
  auto& worlds = Worlds();
  if (ref.world >= worlds.size() || !worlds[ref.world]) return nullptr;
  return worlds[ref.world]->ResolveSlot(ref.index, ref.generation);
}

// Takes the most recently freed slot before growing the table. The slot keeps the generation
// FreeSlot left in it, which sets the new handle apart from handles to the previous occupant.
detail::SlotRef World::AllocSlot(void* p) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[index].ptr = p;
  return {serial_, index, slots_[index].generation};
}

// Raising the generation makes all old handles stale: after slot 7 is freed at generation 3 it
// holds 4, and a reference to (7, 3) no longer matches. The count skips 0 when it wraps, as 0
// means empty. Clearing ref, together with the generation check, makes a second free do nothing.
void World::FreeSlot(detail::SlotRef& ref) {
  if (ref.generation == 0 || ref.index >= slots_.size()) return;
  Slot& s = slots_[ref.index];
  if (s.generation != ref.generation) return;
  s.ptr = nullptr;
  if (++s.generation == 0) s.generation = 1;
  freeSlots_.push_back(ref.index);
  ref = {};
}

// ---------------------------------------------------------------- life of the world

World::World(uint64_t randomSeed) : random_(randomSeed) {
  auto& worlds = Worlds();
  // The serial is this world's index in Worlds().
  serial_ = static_cast<uint32_t>(worlds.size());
  worlds.push_back(this);
  updateList_.reserve(1024);
}

World::~World() {
  // Walks a copy of the root list, so changes to the original cannot upset the loop.
  for (Object* r : std::vector<Object*>(rootPtrs_)) MarkDestroy(*r);
  DrainDestroyQueues();
  scheduler_.DestroyAllRoutines();  // before the services a routine's locals may refer to
  while (!services_.empty()) services_.pop_back();  // newest first
  // Done last, so handles into this world can still be resolved during the teardown above.
  Worlds()[serial_] = nullptr;
}

// ---------------------------------------------------------------- objects

Object* World::NewObject(std::string name, Object* parent, bool building) {
  PK_ASSERT(!parent || &parent->world() == this, "parent from another world");
  auto owned = std::unique_ptr<Object>(new Object(*this, std::move(name)));
  Object* o = owned.get();
  // The slot is needed before RefreshActive, which makes a handle to the object.
  o->slot_ = AllocSlot(o);
  // Set before RefreshActive, so an object still being built stays inactive, and so do the
  // children added under it.
  o->building_ = building;
  o->parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(owned));
    parent->childPtrs_.push_back(o);
  } else {
    roots_.push_back(std::move(owned));
    rootPtrs_.push_back(o);
  }
  ++liveObjects_;
  RefreshActive(*o, parent ? parent->activeInHierarchy_ : true);
  return o;
}

Object* World::CreateObject(std::string name, Object* parent) { return NewObject(std::move(name), parent, false); }

// Builds the tree with its root held inactive, then switches it on in one go, so no component
// wakes before the template has finished.
Object* World::Instantiate(std::string name, const Template& tmpl, Object* parent) {
  Object* root = NewObject(std::move(name), parent, true);
  Handle<Object> h = root;
  if (tmpl) tmpl(*root);
  // The template may have destroyed its own root; the handle notices where the raw pointer would
  // not.
  if (!h.Get()) return nullptr;
  root->building_ = false;
  RefreshActive(*root, root->parent_ ? root->parent_->activeInHierarchy_ : true);
  return root;
}

// Copies the tree depth first under a root held inactive, so the copies wake only when everything
// is in place. Components and children already being destroyed are left out.
Object* World::Clone(const Object& source, Object* parent) {
  std::function<void(const Object&, Object&)> copyInto = [&](const Object& src, Object& dst) {
    dst.tag_ = src.tag_;
    dst.activeSelf_ = src.activeSelf_;
    dst.localPosition = src.localPosition;
    dst.localRotation = src.localRotation;
    dst.localScale = src.localScale;
    for (size_t i = 0; i < src.components_.size(); ++i) {
      const Component& c = *src.components_[i];
      if (c.destroyed_) continue;
      // cloners_ runs parallel to components_: the same index gives the function that copies that
      // component.
      auto cloner = src.cloners_[i];
      if (!cloner) {
        Log::Warning("Clone: component ", c.TypeName(), " of ", src.Path(), " cannot be copied; skipped");
        continue;
      }
      auto copy = cloner(c);
      // Carried over before attaching, so a component disabled in the source does not get OnEnable
      // in the copy.
      copy->enabled_ = c.enabled_;
      dst.AttachComponent(std::move(copy), cloner);
    }
    for (Object* child : src.childPtrs_) {
      if (child->destroyPending_) continue;
      Object* dc = NewObject(child->name_, &dst, false);
      copyInto(*child, *dc);
    }
  };
  Object* root = NewObject(source.name_, parent, true);
  copyInto(source, *root);
  root->building_ = false;
  RefreshActive(*root, root->parent_ ? root->parent_->activeInHierarchy_ : true);
  return root;
}

void World::DontDestroyOnLoad(Object* object) {
  if (!object) return;
  // The mark goes on the root of the object's tree, even when a child was passed in.
  object->root().survivesLoads_ = true;
}

// ---------------------------------------------------------------- activation

void World::RefreshActive(Object& o, bool parentActive) {
  // An object is active only if its parent is, its own switch is on and it is neither being built
  // nor being destroyed. With the parent off, activeSelf_ may stay true while the object is
  // inactive.
  bool now = parentActive && o.activeSelf_ && !o.building_ && !o.destroyPending_;
  // No change here means none to pass down, so the subtree is not walked.
  if (now == o.activeInHierarchy_) return;
  o.activeInHierarchy_ = now;
  Handle<Object> self = &o;
  if (now) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      ActivateComponent(*o.components_[i]);
      if (!self.Get() || o.activeInHierarchy_ != now) return;  // a callback changed it again
    }
  } else {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      DeactivateComponent(c, true);
      if (!self.Get() || o.activeInHierarchy_ != now) return;
    }
  }
  // The children as they are now, on a stack shared by the whole walk (a callback may move or
  // destroy one, or switch another tree): each level works on its own stretch of it by index and
  // gives it back, so switching a tree allocates nothing once the stack has grown.
  const size_t start = refreshStack_.size();
  refreshStack_.insert(refreshStack_.end(), o.childPtrs_.begin(), o.childPtrs_.end());
  const size_t end = refreshStack_.size();
  for (size_t i = start; i < end; ++i) {
    Object* child = refreshStack_[i].Get();
    // A callback may have moved the child to another parent, whose state now decides for it.
    if (!child || child->parent_ != &o) continue;
    RefreshActive(*child, o.activeInHierarchy_);
    // Leaves the loop rather than the function, so the resize below still gives back this level's
    // stretch.
    if (o.activeInHierarchy_ != now) break;
  }
  refreshStack_.resize(start);
}

// Awake runs once, on the first activation, even for a disabled component; OnEnable needs the
// component enabled too. Awake may destroy the component or switch its object off, hence the
// second check.
void World::ActivateComponent(Component& c) {
  if (c.destroyed_ || !c.object_->activeInHierarchy_) return;
  Handle<Component> h = &c;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
    if (!h.Get() || c.destroyed_ || !c.object_->activeInHierarchy_) return;
  }
  if (!c.enabled_ || c.onEnableCalled_) return;
  // The flag, the update list and the start queue are settled before OnEnable, so a component that
  // disables itself in there finds complete state to undo.
  c.onEnableCalled_ = true;
  AddToUpdateList(c);
  QueueStart(c);
  c.OnEnable();
}

// OnDisable is called only to match an earlier OnEnable, and the flag is cleared first so that a
// nested call does not repeat it. Routines can be stopped even if the component was not enabled.
void World::DeactivateComponent(Component& c, bool stopRoutines) {
  if (c.onEnableCalled_) {
    c.onEnableCalled_ = false;
    RemoveFromUpdateList(c);
    c.OnDisable();
  }
  if (stopRoutines) scheduler_.StopRoutinesOf(c);
}

void World::AddToUpdateList(Component& c) {
  // updateIndex_ is the component's place in the list, or negative when it is not there, which
  // makes adding twice harmless.
  if (c.updateIndex_ >= 0) return;
  c.updateIndex_ = static_cast<int32_t>(updateList_.size());
  updateList_.push_back(&c);
}

void World::RemoveFromUpdateList(Component& c) {
  if (c.updateIndex_ < 0) return;
  // Leaves a hole instead of erasing, so the other components keep their indices and a running
  // loop keeps its place.
  updateList_[c.updateIndex_] = nullptr;
  c.updateIndex_ = -1;
  updateListHoles_ = true;
}

// Closes the holes in order once nobody is iterating: [A, null, C] becomes [A, C] and C's index
// drops from 2 to 1. updateIndex_ must follow each move, or a later removal would clear the wrong
// entry.
void World::CompactUpdateList() {
  if (!updateListHoles_ || iterating_ > 0) return;
  size_t w = 0;
  for (size_t r = 0; r < updateList_.size(); ++r) {
    Component* c = updateList_[r];
    if (!c) continue;
    c->updateIndex_ = static_cast<int32_t>(w);
    updateList_[w++] = c;
  }
  updateList_.resize(w);
  updateListHoles_ = false;
}

void World::QueueStart(Component& c) {
  // started_ and pendingStart_ keep a component that is switched off and on again from being
  // queued twice.
  if (c.started_ || c.pendingStart_) return;
  c.pendingStart_ = true;
  pendingStart_.push_back(&c);
}

// ---------------------------------------------------------------- lookups

Object* World::Find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  for (Object* r : rootPtrs_) {
    if (r->destroyPending_ || r->name_ != first) continue;
    if (slash == std::string_view::npos) return r;
    // For "A/B/C" the root must be named "A" and FindChild gets "B/C". If that fails the search
    // goes on, as several roots may share a name.
    if (Object* o = r->FindChild(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

namespace {
// Tests a parent before its children and returns the first match. Skipping an inactive object
// skips its whole subtree, which is inactive as well.
template <class Pred>
Object* FindDepthFirst(Object* o, bool includeInactive, const Pred& pred) {
  if (o->destroyPending()) return nullptr;
  if (!includeInactive && !o->activeInHierarchy()) return nullptr;
  if (pred(*o)) return o;
  for (Object* c : o->children())
    if (Object* f = FindDepthFirst(c, includeInactive, pred)) return f;
  return nullptr;
}
template <class Pred>
void CollectDepthFirst(Object* o, bool includeInactive, const Pred& pred, std::vector<Object*>& out) {
  if (o->destroyPending()) return;
  if (!includeInactive && !o->activeInHierarchy()) return;
  if (pred(*o)) out.push_back(o);
  for (Object* c : o->children()) CollectDepthFirst(c, includeInactive, pred, out);
}
}  // namespace

Object* World::FindByName(std::string_view name, bool includeInactive) const {
  for (Object* r : rootPtrs_)
    if (Object* f = FindDepthFirst(r, includeInactive, [&](const Object& o) { return o.name() == name; })) return f;
  return nullptr;
}

Object* World::FindWithTag(std::string_view tag, bool includeInactive) const {
  for (Object* r : rootPtrs_)
    if (Object* f = FindDepthFirst(r, includeInactive, [&](const Object& o) { return o.tag() == tag; })) return f;
  return nullptr;
}

// Appends to `out` without clearing it, so results from several calls can be gathered.
void World::FindAllWithTag(std::string_view tag, std::vector<Object*>& out, bool includeInactive) const {
  for (Object* r : rootPtrs_) CollectDepthFirst(r, includeInactive, [&](const Object& o) { return o.tag() == tag; }, out);
}

// ---------------------------------------------------------------- app lifecycle

void World::ApplicationPause(bool paused) {
  // Handles are collected first because a callback may change the update list or destroy a
  // component further on. Only components in the update list are told, so disabled ones hear
  // nothing; services follow after the components.
  std::vector<Handle<Component>> all;
  for (Component* c : updateList_)
    if (c) all.push_back(c);
  for (auto& h : all)
    if (Component* c = h.Get()) c->OnApplicationPause(paused);
  for (auto& s : services_) s.service->OnApplicationPause(*this, paused);
}

void World::ApplicationQuit() {
  // Uses the same snapshot as ApplicationPause, and again tells the components before the
  // services.
  std::vector<Handle<Component>> all;
  for (Component* c : updateList_)
    if (c) all.push_back(c);
  for (auto& h : all)
    if (Component* c = h.Get()) c->OnApplicationQuit();
  for (auto& s : services_) s.service->OnApplicationQuit(*this);
}

}  // namespace pk
