#include "engine/physics/contact_dispatch.h"

namespace pk::detail {

void DeliverContacts(World& world, std::vector<PendingContact>& contacts) {
  // Callbacks may push more (a nested step never happens, but keep the batch fixed anyway).
  std::vector<PendingContact> batch;
  batch.swap(contacts);
  for (PendingContact& c : batch) {
    Object* target = c.target.Get();
    Object* other = c.other.Get();
    if (!target || !other) continue;
    c.event.other = other;
    c.event.otherTag = other->tag();
    world.SendContact(*target, c.kind, c.event);
  }
}

}  // namespace pk::detail
