/*
 * Carries out every removal of objects and components. Requests first become entries in two queues
 * or a timed list, and DrainDestroyQueues works them off: a tree is disabled, told through
 * OnDestroy, unlinked from its parent and then freed from the leaves up. Queues and delays hold
 * handles rather than pointers, so an entry whose target has already gone resolves to null and is
 * skipped. The same drain serves the end of a frame, DestroyImmediate and scene changes.
 */
#include "engine/core/world.h"

#include "engine/core/log.h"

// Destruction waits for the end of the frame (or its delay) so that callbacks never see an object
// vanish under them; then OnDisable and OnDestroy run, children after parents, before the memory
// and the handle slots go.

namespace pk {

void World::Destroy(Object* object, float delay) {
  if (!object) return;
  if (delay > 0) {
    // Due in scaled time: at timeMicros 2,000,000 a delay of 0.5 s is due at 2,500,000, and it
    // never comes due while timeScale is 0.
    delayedDestroy_.push_back({object, time_.timeMicros + SecondsToMicros(delay)});
    return;
  }
  MarkDestroy(*object);
}

void World::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  componentDestroyQueue_.push_back(component);
}

void World::DestroyImmediate(Object* object) {
  if (!object) return;
  MarkDestroy(*object);
  DrainDestroyQueues();
}

// Flags the whole tree but queues only its top, since DestroyObjectNow takes the descendants
// along. The scratch stack can be shared because no callback runs during the walk.
void World::MarkDestroy(Object& o) {
  if (o.destroyPending_) return;
  o.destroyPending_ = true;
  destroyQueue_.push_back(&o);
  std::vector<Object*>& stack = markScratch_;
  stack.assign(o.childPtrs_.begin(), o.childPtrs_.end());
  while (!stack.empty()) {
    Object* c = stack.back();
    stack.pop_back();
    c->destroyPending_ = true;
    stack.insert(stack.end(), c->childPtrs_.begin(), c->childPtrs_.end());
  }
}

void World::CallOnDestroy(Object& o) {
  Handle<Object> self = &o;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.destroyed_) continue;
    // Set before the callback, so a Destroy of this component from its own OnDestroy does nothing.
    c.destroyed_ = true;
    scheduler_.StopRoutinesOf(c);
    c.CancelAllInvokes();
    if (c.awoken_) c.OnDestroy();
    // The callback may have destroyed this object at once; its members must not be touched then.
    if (!self.Get()) return;
  }
  for (size_t i = 0; i < o.childPtrs_.size(); ++i) CallOnDestroy(*o.childPtrs_[i]);
}

void World::ReleaseObject(std::unique_ptr<Object> owned) {
  Object& o = *owned;
  // Children go first, while their parent's memory still exists.
  for (auto& child : o.children_) ReleaseObject(std::move(child));
  o.children_.clear();
  o.childPtrs_.clear();
  for (auto& c : o.components_) {
    RemoveFromUpdateList(*c);
    FreeSlot(c->slot_);
  }
  FreeSlot(o.slot_);
  --liveObjects_;
  owned.reset();
}

void World::DestroyObjectNow(Object& o) {
  Handle<Object> self = &o;
  // Disabled first (the object counts as inactive once it is going), then destroyed.
  RefreshActive(o, false);
  if (!self.Get()) return;
  CallOnDestroy(o);
  if (!self.Get()) return;
  auto& owners = o.parent_ ? o.parent_->children_ : roots_;
  auto& ptrs = o.parent_ ? o.parent_->childPtrs_ : rootPtrs_;
  std::unique_ptr<Object> owned;
  for (auto it = owners.begin(); it != owners.end(); ++it)
    if (it->get() == &o) {
      owned = std::move(*it);
      owners.erase(it);
      break;
    }
  std::erase(ptrs, &o);
  if (owned) ReleaseObject(std::move(owned));
}

void World::DestroyComponentNow(Component& c) {
  Object& o = *c.object_;
  if (!c.destroyed_) {
    DeactivateComponent(c, true);
    c.destroyed_ = true;
    scheduler_.StopRoutinesOf(c);
    c.CancelAllInvokes();
    if (c.awoken_) c.OnDestroy();
  }
  for (size_t i = 0; i < o.components_.size(); ++i)
    if (o.components_[i].get() == &c) {
      RemoveFromUpdateList(c);
      FreeSlot(c.slot_);
      // Held until the return, so the component's destructor runs after both lists have closed the
      // gap; components_ and cloners_ must keep matching indices.
      auto owned = std::move(o.components_[i]);
      o.components_.erase(o.components_.begin() + static_cast<long>(i));
      o.cloners_.erase(o.cloners_.begin() + static_cast<long>(i));
      return;
    }
}

void World::DrainDestroyQueues() {
  // OnDestroy callbacks may destroy more; a bound keeps a buggy cycle from hanging the game.
  for (int round = 0; round < 64; ++round) {
    if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;
    componentDestroyScratch_.clear();
    // Swapped out so that callbacks add to an empty queue, handled in the next round, and not to
    // the list being walked.
    componentDestroyScratch_.swap(componentDestroyQueue_);
    for (auto& h : componentDestroyScratch_)
      if (Component* c = h.Get()) DestroyComponentNow(*c);
    destroyScratch_.clear();
    destroyScratch_.swap(destroyQueue_);
    for (auto& h : destroyScratch_)
      if (Object* o = h.Get()) DestroyObjectNow(*o);
  }
  Log::Error("Destroy callbacks kept destroying objects for 64 rounds; the rest waits a frame");
}

void World::FlushDestroyed() {
  if (!delayedDestroy_.empty()) {
    for (auto& d : delayedDestroy_)
      if (d.dueUs <= time_.timeMicros) {
        if (Object* o = d.object.Get()) MarkDestroy(*o);
        d.object.Reset();
      }
    // Also drops entries whose object was destroyed some other way before its delay ran out.
    std::erase_if(delayedDestroy_, [](const DelayedDestroy& d) { return d.object.IsNull() || !d.object.Get(); });
  }
  DrainDestroyQueues();
}

}  // namespace pk
