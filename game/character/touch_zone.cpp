#include "game/character/touch_zone.h"

#include "game/state/main_controller.h"

namespace pufkin {

void TouchZone::OnPointerTap(const pk::PointerEvent&) {
  if (MainController* main = MainController::Instance()) main->TouchToZone(zoneType);
}

}  // namespace pufkin
