#pragma once
// Every screen of the game is a GUIWindow on its panel's object: open = the object is active.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace pk {
class World;
}

namespace pufkin {

class GUIWindow : public pk::Component {
 public:
  // Shows the screen with a pop-in; in the room it also switches Pufkin's slap triggers off, so
  // taps on the screen do not slap him.
  virtual void Open();
  // Hides the screen at once.
  virtual void Close();

  // Pufkin's slap triggers should be on (true) or off: PufkinSlaps listens.
  static inline pk::Event<bool> slapTriggersWanted;
  // Announces it when the active scene is the room (build index 0).
  static void SetSlapTriggersInRoom(pk::World& world, bool active);

  static constexpr float kPopInStartScale = 0.9f;
  static constexpr float kPopInSeconds = 0.3f;

 protected:
  // Activate and scale from 0.9 to 1 over 0.3 s on unscaled time (dialogs pop in while the
  // game is paused).
  void PopIn();
};

}  // namespace pufkin
