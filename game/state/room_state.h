#pragma once
// The room's saved-state objects: the room controller and the needs. The room's scene code calls
// this while it builds "Main"; the character, screens and care actions are plugged into the
// controller's links and fields by their own scene code.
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

RoomState AddRoomState(pk::World& world);

}  // namespace pufkin
