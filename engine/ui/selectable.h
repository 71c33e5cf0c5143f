#pragma once
// Base of the controls the player operates (buttons, toggles, input fields). The UI hit test
// hands pointer events to the nearest Selectable above the graphic under the finger, so a
// button's label or icon never swallows its taps.
#include "engine/core/component.h"

namespace pk {

class Selectable : public Component {
 public:
  bool interactable = true;
  // Also false when a CanvasGroup above says so, or the control is not active and enabled.
  bool IsInteractable() const;
};

}  // namespace pk
