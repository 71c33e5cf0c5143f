#pragma once
// What the room's scene code has built by the time the features add theirs: each feature area
// (care, shop, conversation, online, mini-games, wardrobe) has one builder in game/scenes/ that
// takes these parts, puts its screens on the canvas, its action components on the action objects
// and wires its buttons, so the room itself stays one short page (main_scene.cpp).
#include <array>

#include "game/scenes/room_hud.h"
#include "game/scenes/room_look.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

class BearController;
class Creator;
class MainController;
class WindowGameplay;

struct RoomParts {
  pk::World& world;
  RoomLook& look;
  RoomHud& hud;
  pk::Object* canvas = nullptr;  // the screens' canvas; the shared dialog is added after the features
  WindowGameplay* gameplay = nullptr;
  MainController* room = nullptr;
  BearController* bear = nullptr;  // the character holder
  Creator* creator = nullptr;
  pk::Object* bearCollider = nullptr;
  // One object per ActionType Food..Fap, inactive; an action's component goes on its object.
  std::array<pk::Object*, 5> actionObjects{};
};

}  // namespace pufkin
