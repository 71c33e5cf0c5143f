#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/scenes/scenes.h"

namespace pufkin {
namespace {

// Stands in for the loading screen until it exists: loads the room on the first frame, as the
// loading screen will.
class RoomStarter final : public pk::Component {
 protected:
  void Start() override { world().LoadSceneAsync(kMainSceneName); }
};

}  // namespace

// What the player sees while the room loads. The loading screen's object survives every later
// scene load.
void BuildLoaderScene(pk::World& world) {
  pk::Object* loading = world.CreateObject("Loading");
  loading->AddComponent<RoomStarter>();
}

}  // namespace pufkin
