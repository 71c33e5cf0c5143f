/*
 * Runs the wardrobe screen's entry and exit. Showing it hides the advert banner, moves the camera
 * to the wardrobe's place and turns on the 3D buttons; _BackToGameplay_ undoes these steps and
 * opens the room. The two share camMoved_ and restZ_, which remember the camera's distance in the
 * room.
 */
#include "game/shop/window_new_shop.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/shop/shop_screens.h"
#include "game/state/save_manager.h"

namespace pufkin {

namespace {
// Null when no object has the tag; both callers then leave out the camera move.
pk::Object* MainCamera(pk::World& world) { return world.FindWithTag("MainCamera"); }
}  // namespace

void WindowNewShop::OnEnable() {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->HideBanner();
  UpdateCoinsCount();
  if (pk::Object* cam = MainCamera(world())) {
    const pk::Vec3 p = cam->position();
    // Recorded only on the first showing. If the screen were enabled again before going back, p.z
    // could already be -10, and the room's distance would be lost.
    if (!camMoved_) restZ_ = p.z;
    camMoved_ = true;
    world().TweenMove(*cam, {p.x, kCameraY, kCameraZ}, kCameraSeconds);
  }
  if (pk::Object* b = buttons3DObject.Get()) b->SetActive(true);
}

void WindowNewShop::UpdateCoinsCount() {
  if (pk::Text* t = coinsCountText.Get()) t->text = std::to_string(SaveManager::coinsCount());
}

void WindowNewShop::_BackToGameplay_() {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowBanner();
  shop_screens::OpenGameplay(world());
  if (roomCoinsChanged) roomCoinsChanged();
  if (pk::Object* cam = MainCamera(world())) {
    // Back to the height the room's camera rests at, and to its own distance: the room's camera
    // does not stand where the wardrobe puts it.
    const pk::Vec3 p = cam->position();
    // If the camera was never moved from here, it keeps its present z.
    world().TweenMove(*cam, {p.x, 0, camMoved_ ? restZ_ : p.z}, kCameraSeconds);
    // Cleared so that the next opening records the room's distance afresh.
    camMoved_ = false;
  }
  Close();
  if (pk::Object* b = buttons3DObject.Get()) b->SetActive(false);
}

void WindowNewShop::Dump(nlohmann::json& out) const {
  out["coinsCountText"] = coinsCountText ? coinsCountText->text : "";
  const pk::Object* b = buttons3DObject.Get();
  out["buttons3DObject"] = b && b->activeSelf();
}

}  // namespace pufkin
