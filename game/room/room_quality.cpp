/*
 * Sets one graphics quality on the listed materials, skipping empty entries.
 */
#include "game/room/room_quality.h"

namespace pufkin {

void RoomQuality::SetBest(bool best) {
  best_ = best;
  for (auto& m : materials)
    if (m) m->quality = best ? pk::GraphicsQuality::High : pk::GraphicsQuality::Low;
}

}  // namespace pufkin
