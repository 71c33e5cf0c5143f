#include "game/room/room_state.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/content/content_dir.h"
#include "game/content/tuning.h"
#include "game/room/main_controller.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"

namespace pufkin {

RoomState AddRoomState(pk::World& world, const std::function<void(MainController&)>& configure) {
  if (!SaveManager::store()) {
    if (auto* store = world.GetService<pk::KeyValueStore>()) SaveManager::SetStore(store);
    else pk::Log::Error("The room has no saved store; progress cannot be kept");
  }

  RoomState room;
  // The controller starts first, then the needs: both are made inside templates, so their
  // fields are in place before they start up.
  pk::Object* needs = world.CreateObject("ValuesController");
  needs->SetActive(false);
  // The designers' tuning from the content folder this run uses (--content may move it): the
  // drain times here, the new-game values and level scales for the controller and the levels.
  content::UseTuningOf(world.settings());
  room.valuesController = needs->AddComponent<ValuesController>(content::CurrentTuning().spendSeconds);
  world.Instantiate("MainController", [&](pk::Object& root) {
    room.mainController = root.AddComponent<MainController>();
    room.mainController->valuesController = room.valuesController;
    if (configure) configure(*room.mainController);
  });
  needs->SetActive(true);
  return room;
}

}  // namespace pufkin
