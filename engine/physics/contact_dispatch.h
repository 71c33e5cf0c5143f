#pragma once
// Delivery of buffered contact callbacks after a physics step, shared by the 2D and 3D worlds.
#include <vector>

#include "engine/core/world.h"

namespace pk::detail {

using ContactKind = World::ContactKind;

struct PendingContact {
  Handle<Object> target;
  Handle<Object> other;
  ContactKind kind;
  ContactEvent event;  // `other` and `otherTag` are filled in at delivery
};

// Sends each contact to the target's enabled components, in order. Handles are checked again
// before each one, since callbacks may deactivate or destroy either side.
void DeliverContacts(World& world, std::vector<PendingContact>& contacts);

}  // namespace pk::detail
