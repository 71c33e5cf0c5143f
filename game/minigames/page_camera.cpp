/*
 * Lends the main camera to game pages and gives it back. The room's pose and the number of holders
 * sit on the camera itself, so all pages share them. Each enable needs its matching disable, or
 * the count does not reach 0 and the pose does not return.
 */
#include "game/minigames/page_camera.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace pufkin {

namespace {

pk::Object* MainCameraObject(const pk::World& world) {
  pk::Camera* cam = pk::Camera::Main(world);
  return cam ? &cam->object() : nullptr;
}

}  // namespace

void PageCamera::OnEnable() {
  pk::Object* cam = MainCameraObject(world());
  if (!cam) return;
  auto* home = cam->GetComponent<CameraHome>();
  if (!home) home = cam->AddComponent<CameraHome>();
  // Only the first holder saves the pose; a second would store the first page's view as the
  // room's.
  if (home->holders == 0) {
    home->position = cam->localPosition;
    home->rotation = cam->localRotation;
  }
  ++home->holders;
  cam->localPosition = cameraPosition;
  cam->localRotation = pk::Quat::Identity();
}

void PageCamera::OnDisable() {
  pk::Object* cam = MainCameraObject(world());
  auto* home = cam ? cam->GetComponent<CameraHome>() : nullptr;
  if (!home || home->holders == 0) return;
  // If page B opens before page A closes, holders goes 1, 2, 1: the camera takes B's position and
  // the saved pose waits.
  if (--home->holders > 0) {
    // Another page took the camera while this one was still shown: it keeps it.
    std::vector<PageCamera*> pages;
    world().FindObjectsOfType(pages);
    for (PageCamera* p : pages)
      if (p != this && p->isActiveAndEnabled()) cam->localPosition = p->cameraPosition;
    return;
  }
  cam->localPosition = home->position;
  cam->localRotation = home->rotation;
}

void PageCamera::Dump(nlohmann::json& out) const {
  out["cameraPosition"] = {cameraPosition.x, cameraPosition.y, cameraPosition.z};
}

}  // namespace pufkin
