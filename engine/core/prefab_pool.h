#pragma once
// Objects built from prefabs that wait, switched off, to be used again: a game that sends the
// same things over and over (falling rocks, passing flowers) takes back what has left the play
// and hands it out again for the prefab that built it, so it builds nothing while it runs.
#include <cstddef>
#include <vector>

#include "engine/core/handle.h"

namespace pk {

class Object;

class PrefabPool {
 public:
  // Switches `o` off to wait for the prefab `prefabId` built it from (Prefab::id()). One that is
  // off already (waiting, or never sent) is left as it is.
  void PutAway(Object& o, const void* prefabId);
  // One waiting for that prefab, still off for the caller to place and switch on; null when none
  // waits. Waiting objects destroyed meanwhile are dropped.
  Object* Take(const void* prefabId);
  size_t waiting() const { return waiting_.size(); }
  size_t waitingFor(const void* prefabId) const;

 private:
  struct Waiting {
    Handle<Object> object;
    const void* prefab;
  };
  std::vector<Waiting> waiting_;
};

}  // namespace pk
