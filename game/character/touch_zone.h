#pragma once
// A touchable zone of Pufkin's body: a tap announces the zone's type; the room controller
// (MainController::TouchToZone) decides how he reacts.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "game/state/types.h"

namespace pufkin {

class TouchZone final : public pk::Component {
 public:
  TouchZoneType zoneType = TouchZoneType::Puzo;

  static inline pk::Event<TouchZoneType> touched;

 protected:
  void OnPointerTap(const pk::PointerEvent&) override;
};

}  // namespace pufkin
