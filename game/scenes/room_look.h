#pragma once
// Pufkin's room in 3D: the camera, the wooden floor, the walls with the background slot, a window
// whose sky follows the player's hour, a floor lamp, a rug, a plant, a picture and a child's toys
// on the floor, in soft warm light.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "game/room/room_quality.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

class RoomWindow;

struct RoomLook {
  pk::Object* root = nullptr;
  pk::Object* camera = nullptr;
  pk::Object* pufkinMarker = nullptr;  // where Pufkin stands: world pose and scale to take
  pk::Object* holder = nullptr;        // the character holder's parent place
  RoomQuality* quality = nullptr;
  RoomWindow* window = nullptr;
  pk::Object* toys = nullptr;          // the toys on the floor, one child per toy        // the sky of the player's hour, the lamp at night
  std::vector<pk::Object*> hightObjs;  // only in the best quality: glows, soft shadows
  std::vector<pk::Object*> lowObjs;    // only in the low quality
};

RoomLook BuildRoomLook(pk::World& world);

// Where things are, shared with the tests and the touch action.
namespace room_layout {
inline constexpr pk::Vec3 kCameraPosition{0, 0, -8.6f};
inline constexpr float kCameraPitch = 3;  // degrees, looking slightly down
inline constexpr float kCameraFov = 40;
inline constexpr float kRoomDrop = -0.85f;  // the whole room below the camera's rest height
inline constexpr float kFloorY = -1.0f;     // in the room
inline constexpr pk::Vec3 kHolderPosition{0, kFloorY, 0};  // Pufkin's feet
inline constexpr float kBackWallZ = 3.4f;
}  // namespace room_layout

}  // namespace pufkin
