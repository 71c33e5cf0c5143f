/*
 * Puts a heart button among the gameplay screen's side buttons that asks the room controller to
 * open the doll scene, and lists it in that screen's doors. Without a gameplay screen or its
 * "SideButtons" node nothing is built.
 */
#include "game/scenes/room_play3d.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/state/scene_indices.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

void BuildRoomPlay3d(RoomParts& parts) {
  WindowGameplay* gameplay = parts.gameplay;
  if (!gameplay) return;
  pk::Object* side = gameplay->object().FindChild("SideButtons");
  if (!side) return;
  // Under the four doors of the column.
  SuperButton* b = kit::MakeIconButton(*side, "DollButton", pk::IconType::Heart, kit::style::kCoral, 68, {-6, -320},
                                       {1, 1});
  kit::Rect(b->object()).pivot = {1, 1};
  b->onClick.AddListener([] {
    if (MainController* room = MainController::Instance.Get()) room->_OpenDallScene_();
  });
  pk::World* world = &parts.world;
  // The door's condition asks the world anew at every call, and captures the world's address
  // rather than the parts reference.
  gameplay->doors.push_back({&b->object(), [world] { return world->HasScene(kDollSceneIndex); }});
}

}  // namespace pufkin
