#pragma once
// A touchable zone of Pufkin's body: a tap hands the zone's type to the room controller, which
// decides how he reacts.
#include "engine/core/component.h"
#include "game/state/types.h"

namespace pufkin {

class TouchZone final : public pk::Component {
 public:
  TouchZoneType zoneType = TouchZoneType::Puzo;

 protected:
  void OnPointerTap(const pk::PointerEvent&) override;
};

}  // namespace pufkin
