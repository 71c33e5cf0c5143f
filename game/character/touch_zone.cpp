/*
 * Publishes the tapped zone's type on one event shared by all zones.
 */
#include "game/character/touch_zone.h"


namespace pufkin {

void TouchZone::OnPointerTap(const pk::PointerEvent&) {
  touched.Publish(zoneType);
}

}  // namespace pufkin
