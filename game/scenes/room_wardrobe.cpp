/*
 * Builds the wardrobe: a screen on the room's canvas and a set of 3D type tokens under the
 * character holder. One screen object carries both WindowNewShop and NewShop; the builder creates
 * the labels, buttons and tokens, hands pointers to them to these two components, and routes taps
 * back to their methods. Coin changes travel through callbacks to the counters. The builder also
 * registers the "cloth" script call and runs the room's background, tricks, coin-shop and settings
 * builders.
 */
#include "game/scenes/room_wardrobe.h"

#include <cmath>

#include "engine/automation/script_calls.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/character/pufkin_clothes.h"
#include "game/character/pufkin_shapes.h"
#include "game/state/save_manager.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/scenes/room_wardrobe_kit.h"
#include "game/shop/new_shop.h"
#include "game/shop/window_new_shop.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::IconType;
using pk::Mesh;
using pk::Vec2;
using pk::Vec3;
namespace style = kit::style;

// Each call makes a separate material, so the active and inactive token looks can differ in colour
// while sharing shade, rim and outline settings.
pk::MaterialPtr TokenMaterial(Color c) {
  auto m = pk::Material::Toon(c);
  m->SetColor("_ShadeColor", Color(0.8f, 0.72f, 0.85f));
  m->SetColor("_RimColor", Color(1, 1, 1, 0.5f));
  m->SetColor("_OutlineColor", Color::Hex(0x5A4A7A));
  m->SetFloat("_OutlineWidth", 0.02f);
  return m;
}

// A small emblem of each type on its token, facing the camera.
void Emblem(pk::World& world, pk::Object& token, int type) {
  auto ink = TokenMaterial(Color::Hex(0x6D5BD0));
  auto accent = TokenMaterial(Color::Hex(0xFF6F91));
  auto part = [&](const char* name, pk::MeshPtr mesh, const pk::MaterialPtr& mat, Vec3 pos, Vec3 euler = {},
                  Vec3 scale = Vec3::One()) {
    pk::Object* o = world.CreateObject(name, &token);
    // Every piece is moved 0.08 towards the viewer so that it stands in front of the token's disc;
    // a piece given z -0.02 ends at -0.10.
    o->localPosition = pos + Vec3{0, 0, -0.08f};
    o->localRotation = pk::Quat::Euler(euler);
    o->localScale = scale;
    o->AddComponent<pk::MeshRenderer>(std::move(mesh), mat);
  };
  // The number is the same type index that the token loop passes on as typeNum, so a reordering of
  // the cloth types must be repeated here. Any number above 4 gets the framed picture.
  switch (type) {
    case 0:  // a cap
      part("Dome", Mesh::Ellipsoid({0.15f, 0.11f, 0.08f}), accent, {0, -0.01f, 0});
      part("Visor", Mesh::Ellipsoid({0.12f, 0.025f, 0.05f}), ink, {-0.1f, -0.06f, -0.02f});
      break;
    case 1:  // glasses
      for (float s : {1.0f, -1.0f}) part("Lens", Mesh::Torus(0.07f, 0.018f, 24, 8), ink, {s * 0.09f, 0, 0}, {90, 0, 0});
      part("Bridge", Mesh::Capsule(0.012f, 0.06f, 8, 3), ink, {0, 0.01f, 0}, {0, 0, 90});
      break;
    case 2:  // a shirt
      part("Body", Mesh::RoundedBox({0.17f, 0.2f, 0.05f}, 0.03f), accent, {0, -0.02f, 0});
      // The sign mirrors both place and tilt: the sleeve at x 0.11 turns by -30 degrees, the one
      // at -0.11 by +30.
      for (float s : {1.0f, -1.0f})
        part("Sleeve", Mesh::RoundedBox({0.08f, 0.06f, 0.05f}, 0.02f), accent, {s * 0.11f, 0.05f, 0}, {0, 0, s * -30});
      break;
    case 3:  // trousers
      part("Waist", Mesh::RoundedBox({0.18f, 0.06f, 0.05f}, 0.02f), ink, {0, 0.08f, 0});
      for (float s : {1.0f, -1.0f}) part("Leg", Mesh::RoundedBox({0.075f, 0.2f, 0.05f}, 0.02f), ink, {s * 0.05f, -0.04f, 0});
      break;
    case 4:  // a shoe
      part("Shoe", Mesh::Ellipsoid({0.15f, 0.07f, 0.06f}), accent, {0.02f, -0.02f, 0});
      part("Sole", Mesh::RoundedBox({0.3f, 0.03f, 0.07f}, 0.012f), ink, {0.02f, -0.08f, 0});
      part("Top", Mesh::RoundedBox({0.07f, 0.1f, 0.05f}, 0.02f), accent, {-0.07f, 0.04f, 0});
      break;
    default:  // a framed picture
      // The layers are stacked in depth to keep the flat ones visible. After the common shift the
      // frame is centred at z -0.07 and, being 0.03 thick, reaches -0.085; the picture lies at
      // -0.09 and the hill at -0.10.
      part("Frame", Mesh::RoundedBox({0.26f, 0.2f, 0.03f}, 0.02f), ink, {0, 0, 0.01f});
      part("Picture", Mesh::Quad({0.2f, 0.14f}), pk::Material::Unlit(Color::Hex(0x9FE3FF)), {0, 0, -0.01f});
      part("Hill", Mesh::Disc(0.07f), pk::Material::Unlit(Color::Hex(0x6FD08C)), {0.03f, -0.05f, -0.02f});
      break;
  }
}

// QA's way to dress him without the taps: `call cloth NAME` owns and puts on a product (by its
// catalogue name), `call cloth off TYPE` takes a type off.
void RegisterWardrobeCalls() {
  using Args = std::vector<std::string>;
  pk::automation::RegisterCall("cloth", [](pk::World&, const Args& args, std::string& error) {
    PufkinClothes* clothes = PufkinClothes::Instance.Get();
    if (!clothes) {
      error = "no dressed character";
      return false;
    }
    // Only the two-word form takes something off; a lone "off" goes on to the product search as a
    // name.
    if (args.size() == 2 && args[0] == "off") {
      // Types are matched by name only here, so a number such as "0" ends in the error below.
      for (int t = 0; t < kClothTypeCount; ++t)
        if (ToString(static_cast<ClothType>(t)) == args[1]) {
          SaveManager::ApplyCloth(static_cast<ClothType>(t), "");
          clothes->UpdateAllClothes();
          return true;
        }
      error = "cloth off takes a type (Head, Accessories, Shirt, Legs, Foot, Background)";
      return false;
    }
    if (args.size() != 1) {
      error = "cloth takes a product name, or off TYPE";
      return false;
    }
    // The first product with this exact name decides the cloth type, so the script does not have
    // to give one.
    for (const ClothProduct& p : clothes->clothProducts)
      if (p.prodName == args[0]) {
        // Ownership is recorded before the product is applied, so he does not wear something the
        // player lacks. The refresh comes last because it has to follow the saved change.
        SaveManager::BuyProduct(ProductTypen::Cloth, p.prodName);
        SaveManager::ApplyCloth(p.clothType, p.prodName);
        clothes->UpdateAllClothes();
        return true;
      }
    error = "no product " + args[0] + " in the wardrobe";
    return false;
  });
}

}  // namespace

// parts.canvas must be set before this runs, as it is dereferenced to make the screen.
void BuildRoomWardrobe(RoomParts& parts) {
  pk::World& world = parts.world;
  RegisterWardrobeCalls();
  BuildRoomBackgroundExtras(parts);

  pk::Object* screen = kit::MakeScreen(*parts.canvas, "WindowNewShop");
  auto* window = screen->AddComponent<WindowNewShop>();
  auto* shop = screen->AddComponent<NewShop>();
  // The window's own coin change refreshes just the room's counter, whereas the shop's callback
  // below refreshes the window's counter as well.
  window->roomCoinsChanged = [] {
    if (MainController* mc = MainController::Instance.Get()) mc->UpdateCoinsCount();
  };
  // A handle is captured instead of the raw pointer, so the callback can notice that the window is
  // gone and skip it.
  pk::Handle<WindowNewShop> windowHandle = window;
  shop->coinsChanged = [windowHandle] {
    if (WindowNewShop* w = windowHandle.Get()) w->UpdateCoinsCount();
    if (MainController* mc = MainController::Instance.Get()) mc->UpdateCoinsCount();
  };

  // --- top: the way back, the title, the coins
  wardrobe_kit::TopBar(*screen, "Гардероб", [window] { window->_BackToGameplay_(); }, &window->coinsCountText);

  // --- bottom: type, product, price and the three actions
  pk::Object* panel = kit::MakePanel(*screen, "Panel", {508, 296}, {0, 18}, {0.5f, 0});
  {
    pk::Object* typeRow = kit::MakeNode(*panel, "TypeRow", {460, 56}, {0, -16}, {0.5f, 1});
    pk::Object* pill = kit::MakeNode(*typeRow, "TypePill", {250, 52}, {0, 0}, {0.5f, 0.5f});
    pill->AddComponent<pk::Image>()->Panel(Color::Hex(0xEFE8FF), 26).raycastTarget = false;
    shop->clothTypeText = wardrobe_kit::Label(*pill, "ClothTypeText", "Голова", 28, Color::Hex(0x6D5BD0));
    SuperButton* prevType = kit::MakeIconButton(*typeRow, "ArrowTypePrev", IconType::ArrowLeft, style::kLavender, 52,
                                                {40, 0}, {0, 0.5f});
    SuperButton* nextType = kit::MakeIconButton(*typeRow, "ArrowTypeNext", IconType::ArrowRight, style::kLavender, 52,
                                                {-40, 0}, {1, 0.5f});
    // With a centred pivot the offsets above place the button's middle: a 52-wide arrow at x 40
    // covers 14 to 66 of the 460-wide row, clear of the pill, which starts at 105.
    kit::Rect(prevType->object()).pivot = {0.5f, 0.5f};
    kit::Rect(nextType->object()).pivot = {0.5f, 0.5f};
    // The listeners may hold the raw shop pointer because their buttons hang under the same screen
    // object that carries the shop.
    prevType->onClick.AddListener([shop] { shop->_PrevType_(); });
    nextType->onClick.AddListener([shop] { shop->_NextType_(); });
    shop->arrowTypePrev = &prevType->object();
    shop->arrowTypeNext = &nextType->object();
  }
  {
    pk::Object* row = kit::MakeNode(*panel, "ProductRow", {480, 110}, {0, -80}, {0.5f, 1});
    pk::Object* name = kit::MakeNode(*row, "Name", {330, 44}, {0, -4}, {0.5f, 1});
    shop->clothNameText = wardrobe_kit::Label(*name, "ClothNameText", "", 30, style::kInk);
    pk::Object* price = kit::MakeNode(*row, "Price", {200, 40}, {0, 22}, {0.5f, 0});
    kit::MakeIcon(*price, "Coin", IconType::Coin, {36, 36}, {40, 0}, {0, 0.5f});
    pk::Object* priceBox = kit::MakeNode(*price, "Box", {110, 40}, {-10, 0}, {1, 0.5f});
    shop->clothPriceText = wardrobe_kit::Label(*priceBox, "ClothPriceText", "", 30, Color::Hex(0xD08A1E));
    // Left alignment keeps the figure beside the coin icon whatever its length.
    shop->clothPriceText->align = pk::TextAlign::Left;
    pk::Object* level = kit::MakeNode(*row, "Level", {330, 24}, {0, -6}, {0.5f, 0});
    shop->clothLevelText = wardrobe_kit::Label(*level, "ClothLevelText", "", 18, Color::Hex(0xE0566E));
    SuperButton* prev = kit::MakeIconButton(*row, "ArrowPrev", IconType::ArrowLeft, style::kBlue, 64, {38, 0}, {0, 0.5f});
    SuperButton* next = kit::MakeIconButton(*row, "ArrowNext", IconType::ArrowRight, style::kBlue, 64, {-38, 0}, {1, 0.5f});
    // Centred as in the type row: the 64-wide arrow at x 38 covers 6 to 70, and the 330-wide name
    // box in the 480-wide row starts at 75.
    kit::Rect(prev->object()).pivot = {0.5f, 0.5f};
    kit::Rect(next->object()).pivot = {0.5f, 0.5f};
    prev->onClick.AddListener([shop] { shop->ChangeClothProduct(-1); });
    next->onClick.AddListener([shop] { shop->ChangeClothProduct(1); });
    shop->arrowPrev = &prev->object();
    shop->arrowNext = &next->object();
  }
  {
    // All three buttons share this size and place, so no more than one should be visible at a
    // time. The shop receives each button's object below for that switch.
    const Vec2 size{260, 78}, at{0, 22};
    SuperButton* buy = kit::MakeButton(*panel, "BuyButton", "Купить", style::kGreen, size, at, {0.5f, 0}, IconType::Cart);
    SuperButton* apply = kit::MakeButton(*panel, "ApplyButton", "Надеть", style::kBlue, size, at, {0.5f, 0}, IconType::Check);
    SuperButton* unapply =
        kit::MakeButton(*panel, "UnapplyButton", "Снять", style::kCoral, size, at, {0.5f, 0}, IconType::Close);
    buy->onClick.AddListener([shop] { shop->_Buy_(); });
    apply->onClick.AddListener([shop] { shop->_Apply_(); });
    unapply->onClick.AddListener([shop] { shop->_Unapply_(); });
    shop->buyButton = &buy->object();
    shop->applyButton = &apply->object();
    shop->unapplyButton = &unapply->object();
  }

  // --- the 3D type buttons: two columns of tokens beside Pufkin, shown while the wardrobe is open
  pk::Object* tokens = world.CreateObject("Buttons3D", parts.look.holder);
  // Both materials must exist before the loop, since every token starts with matDisable.
  shop->matActive = TokenMaterial(Color::Hex(0xFFD45C));
  shop->matDisable = TokenMaterial(Color::Hex(0xE9E2FF));
  for (int i = 0; i < kClothTypeCount; ++i) {
    // Types 0 to 2 fill the left column and 3 to 5 the right, from top to bottom. Type 4 gives
    // side 1 and row 1, so x is 1.42 and y is 2.25 - 0.76 = 1.49.
    const float side = i < 3 ? -1.0f : 1.0f;
    const int row = i % 3;
    pk::Object* token = world.CreateObject("TypeButton" + std::to_string(i), tokens);
    token->localPosition = {side * 1.42f, 2.25f - 0.76f * static_cast<float>(row), -0.6f};
    // This turns the cylinder's flat end to the viewer. The Face child turns back by the same
    // angle, so the emblem can be laid out in upright x and y with -z towards the viewer.
    token->localRotation = pk::Quat::Euler(90, 0, 0);
    auto* r = token->AddComponent<pk::MeshRenderer>(Mesh::Cylinder(0.27f, 0.09f, 40), shop->matDisable);
    // Tokens are added in type order, so a token's index in buttons3D equals its typeNum; keep the
    // two in step.
    shop->buttons3D.push_back(r);
    pk::Object* face = world.CreateObject("Face", token);
    face->localRotation = pk::Quat::Euler(-90, 0, 0);
    Emblem(world, *face, i);
    auto* hit = token->AddComponent<pk::SphereCollider>();
    // The touch sphere is wider than the 0.27 disc to forgive imprecise taps. At 0.68 across it
    // still fits the 0.76 row spacing, so neighbouring tokens do not compete for a tap.
    hit->radius = 0.34f;
    hit->isTrigger = true;
    auto* b = token->AddComponent<TypeButton3D>();
    b->shop = shop;
    b->typeNum = i;
  }
  tokens->SetActive(false);
  window->buttons3DObject = tokens;

  BuildRoomTricks(parts);
  BuildRoomCoinShop(parts);
  BuildRoomSettings(parts);
}

}  // namespace pufkin
