/*
 * Opening a screen activates its object, restarts a short scale tween and, in the room, asks for
 * the slap triggers to go off; closing only deactivates it.
 */
#include "game/ui/gui_window.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/state/scene_indices.h"

namespace pufkin {

void GUIWindow::SetSlapTriggersInRoom(pk::World& world, bool active) {
  if (world.activeScene().buildIndex == kMainSceneIndex) slapTriggersWanted.Publish(active);
}

void GUIWindow::PopIn() {
  pk::Object& o = object();
  o.SetActive(true);
  // A reopened screen restarts its pop-in instead of fighting the previous one.
  world().KillTweens(o);
  o.localScale = pk::Vec3::One() * kPopInStartScale;
  pk::TweenOptions options;
  options.ease = pk::Ease::OutQuad;
  options.unscaled = true;
  world().TweenScale(o, pk::Vec3::One(), kPopInSeconds, options);
}

void GUIWindow::Open() {
  PopIn();
  SetSlapTriggersInRoom(world(), false);
}

// Publishes nothing: the slap triggers stay unwanted until true is published, for instance through
// SetSlapTriggersInRoom.
void GUIWindow::Close() { object().SetActive(false); }

}  // namespace pufkin
