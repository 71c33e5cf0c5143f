#pragma once
// The room's saved-state objects: the room controller and the needs. The room's scene code calls
// this while it builds "Main"; the character, screens and care actions are plugged into the
// controller's links and fields by their own scene code.
#include <functional>

namespace pk {
class World;
}

namespace pufkin {

class MainController;
class ValuesController;

struct RoomState {
  MainController* mainController = nullptr;
  ValuesController* valuesController = nullptr;
};

// `configure` runs inside the controller's template, before its start-up: the room's scene code
// sets the designer fields (texts, action objects, links) there.
RoomState AddRoomState(pk::World& world, const std::function<void(MainController&)>& configure = {});

}  // namespace pufkin
