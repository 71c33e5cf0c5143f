#include "game/scenes/room_shop.h"

#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/ui/rect_transform.h"
#include "game/ads/ads_manager.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_backgrounds.h"
#include "game/scenes/room_look.h"
#include "game/scenes/room_parts.h"
#include "game/shop/background_pictures.h"
#include "game/shop/food_pictures.h"
#include "game/shop/painter.h"
#include "game/shop/window_shop.h"
#include "game/sound/sound_assets.h"
#include "game/state/save_manager.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

using pk::Color;

// The room's back wall, as the room's look builds it (room_look.cpp).
constexpr pk::Vec2 kWallSize{9.0f, 8.0f};
constexpr float kSideDepth = 12;
constexpr pk::Vec3 kWallCenter{0, room_layout::kFloorY + kWallSize.y * 0.5f, room_layout::kBackWallZ};

pk::TexturePtr StripedWall() {
  return pk::ProceduralTextures::Wallpaper(256, Color::Hex(0xFFE9D6), Color::Hex(0xFBD3C2), Color::Hex(0xF29FAE));
}

// The picture of a background product: the room's own looks, then the page's new ones. The shop is
// not on screen at start, so its pictures are painted off the main thread after the first frames.
pk::TexturePtr BackgroundPicture(const std::string& name) {
  pk::TexturePtr (*paint)() = nullptr;
  if (name == kBrickWall) paint = [] { return room_textures::BrickWall(); };
  if (name == kSpaceWall) paint = [] { return room_textures::SpaceWall(); };
  if (name == kStripedWall) paint = StripedWall;
  if (name == kForestWall) paint = [] { return room_textures::ForestWall(); };
  if (!paint) return background_pictures::Paint(name);
  return PaintLater(256, 256, pk::TextureWrap::Repeat, paint);
}

// A new look under the room's backgrounds, built like the room's own: back wall and side walls,
// hidden until chosen. The picture shows once from floor to ceiling and repeats sideways.
void AddLook(pk::Object& backgrounds, const std::string& name, pk::TexturePtr picture) {
  pk::World& world = backgrounds.world();
  auto material = pk::Material::Unlit(Color::White(), std::move(picture));
  const pk::Vec2 tiles{kWallSize.x / kWallSize.y, 1};
  const float kLift = 0.01f;
  pk::Object* product = world.CreateObject(name, &backgrounds);
  pk::Object* shown = world.CreateObject("Look", product);
  pk::Object* back = world.CreateObject("BackWall", shown);
  back->localPosition = kWallCenter + pk::Vec3{0, 0, -kLift};
  back->AddComponent<pk::MeshRenderer>(pk::Mesh::Quad(kWallSize, tiles), material);
  for (float side : {-1.0f, 1.0f}) {
    pk::Object* wall = world.CreateObject(side < 0 ? "LeftWall" : "RightWall", shown);
    wall->localPosition = {kWallCenter.x + side * (kWallSize.x * 0.5f - kLift), kWallCenter.y,
                           kWallCenter.z - kSideDepth * 0.5f};
    wall->localRotation = pk::Quat::Euler(0, side * 90, 0);
    pk::Vec2 sideTiles{tiles.x * kSideDepth / kWallSize.x, tiles.y};
    wall->AddComponent<pk::MeshRenderer>(pk::Mesh::Quad({kSideDepth, kWallSize.y}, sideTiles), material);
  }
  shown->SetActive(false);
}

}  // namespace

void BuildRoomShop(RoomParts& parts) {
  pk::World& world = parts.world;
  std::vector<Product> foods = LoadCatalogue(world.settings(), ProductTypen::Food);
  std::vector<Product> backgrounds = LoadCatalogue(world.settings(), ProductTypen::Background);
  for (Product& p : foods) p.image = PaintFood(p.picture, 128);

  RoomBackgrounds* looks = world.FindObjectOfType<RoomBackgrounds>(true);
  for (Product& p : backgrounds) {
    p.image = BackgroundPicture(p.name);
    if (!p.image) {
      pk::Log::Warning("Background '", p.name, "' has no picture; it is left out of the shop");
      continue;
    }
    if (looks && !looks->object().FindChild(p.name)) AddLook(looks->object(), p.name, p.image);
    // A wall the player already owns from the wardrobe (a new game owns two) is not sold again.
    if (SaveManager::IsProductBought(ProductTypen::Cloth, p.name) && !SaveManager::IsProductBought(ProductTypen::Background, p.name))
      SaveManager::BuyProduct(ProductTypen::Background, p.name);
  }
  std::erase_if(backgrounds, [](const Product& p) { return !p.image; });

  WindowShop* shop = BuildShopScreen(*parts.canvas, std::move(foods), std::move(backgrounds));
  WindowGameplay* gameplay = parts.gameplay;
  shop->backToGameplay = [gameplay] { gameplay->Open(); };
  shop->afterBackToGameplay = [] {
    if (MainController* mc = MainController::Instance.Get()) mc->UpdateCoinsCount();
  };
  pk::Handle<RoomBackgrounds> looksHandle = looks;
  shop->applyBackground = [looksHandle](const std::string& name) {
    // The room shows the applied background slot; the shop's choice is applied there too, so the
    // wall stays after a restart.
    SaveManager::ApplyCloth(ClothType::Background, name);
    if (RoomBackgrounds* l = looksHandle.Get()) l->Show(name);
  };
  // The way back and the arrows stay clear of the advert banner at the bottom.
  std::vector<pk::Handle<pk::Object>> bottom;
  for (const char* name : {"BackButton", "PrevArrow", "NextArrow"})
    if (pk::Object* o = shop->object().FindChild(name)) bottom.push_back(o);
  auto keepClear = [bottom] {
    const AdsManager* ads = AdsManager::Instance.Get();
    const float lift = ads ? ads->BannerHeight() : 0.0f;
    for (const auto& h : bottom)
      if (pk::Object* o = h.Get()) o->localPosition.y = lift;
  };
  AdsManager::bannerChanged.Subscribe(shop, keepClear);
  keepClear();

  // A product got by adverts offers its button while the room has an advert manager.
  shop->adsAvailable = [] { return AdsManager::Instance.Get() != nullptr; };

  // The gameplay screen's way in: a cart under its other doors.
  gameplay->changeShopPage = [](GUIWindow& screen, int page) {
    if (auto* s = dynamic_cast<WindowShop*>(&screen)) {
      ProductShop* target = s->Page(static_cast<ProductTypen>(page));
      // A page with nothing to sell yet (the coins page) is not a place to land.
      s->_ChangePage_(target && !target->products.empty() ? page : static_cast<int>(ProductTypen::Food));
    }
  };
  pk::Object* side = gameplay->object().FindChild("SideButtons");
  if (!side) side = &gameplay->object();
  SuperButton* cart = kit::MakeIconButton(*side, "FoodShopButton", pk::IconType::Cart, kit::style::kCoral, 68,
                                          {-6, -320}, {1, 1});
  kit::Rect(cart->object()).pivot = {1, 1};
  pk::Handle<WindowShop> shopHandle = shop;
  cart->onClick.AddListener([gameplay, shopHandle] {
    WindowShop* s = shopHandle.Get();
    if (!s) return;
    s->Open();
    s->_ChangePage_(static_cast<int>(ProductTypen::Food));
    gameplay->Close();
  });
  gameplay->doors.push_back({&cart->object(), [shopHandle] { return shopHandle.Get() != nullptr; }});
}

}  // namespace pufkin
