/*
 * Holds switched-off objects as handles tagged with their prefab id, so one destroyed while
 * waiting reads as null.
 */
#include "engine/core/prefab_pool.h"

#include <algorithm>

#include "engine/core/object.h"

namespace pk {

void PrefabPool::PutAway(Object& o, const void* prefabId) {
  if (!o.activeSelf()) return;
  o.SetActive(false);
  waiting_.push_back({o.handle(), prefabId});
}

Object* PrefabPool::Take(const void* prefabId) {
  // The last put away first; the gone are dropped on the way.
  for (size_t i = waiting_.size(); i-- > 0;) {
    Object* o = waiting_[i].object.Get();
    if (o && waiting_[i].prefab != prefabId) continue;
    // Erasing at i shifts only entries already visited, so the backward walk misses none.
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    if (o) return o;
  }
  return nullptr;
}

size_t PrefabPool::waitingFor(const void* prefabId) const {
  return static_cast<size_t>(std::count_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
    return w.prefab == prefabId && w.object.Get();
  }));
}

}  // namespace pk
