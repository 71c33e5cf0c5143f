#include "engine/physics/contact_dispatch.h"

namespace pk::detail {

void DeliverContacts(World& world, std::vector<PendingContact>& contacts) {
  // Callbacks may push more (a nested step never happens, but keep the batch fixed anyway).
  // The two lists trade places each step and both keep their room: no allocation per step.
  static thread_local std::vector<PendingContact> batch;
  // Room for a busy step in both lists from the first step on (it runs with or without contacts).
  constexpr size_t kRoom = 64;
  if (batch.capacity() < kRoom) batch.reserve(kRoom);
  if (contacts.capacity() < kRoom && contacts.empty()) contacts.reserve(kRoom);
  batch.clear();
  batch.swap(contacts);
  for (PendingContact& c : batch) {
    Object* target = c.target.Get();
    Object* other = c.other.Get();
    if (!target || !other) continue;
    c.event.other = other;
    c.event.otherTag = other->tag();
    world.SendContact(*target, c.kind, c.event);
  }
  batch.clear();
}

}  // namespace pk::detail
