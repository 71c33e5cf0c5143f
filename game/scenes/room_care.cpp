#include "game/scenes/room_care.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/render/material.h"
#include "engine/render/sprite_renderer.h"
#include "game/ads/ads_manager.h"
#include "game/care/action_food.h"
#include "game/care/action_shower.h"
#include "game/care/action_sleep.h"
#include "game/care/care_pictures.h"
#include "game/care/room_extras.h"
#include "game/character/bear_controller.h"
#include "game/character/voice_lines.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_hud.h"
#include "game/scenes/room_look.h"
#include "game/scenes/room_parts.h"
#include "game/shop/window_shop.h"
#include "game/sound/sound_assets.h"
#include "game/sound/sound_manager.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::Vec2;
using pk::Vec3;
namespace pics = care_pictures;

// Depths of the care pieces in front of Pufkin: the dragged food, the shower and the switch.
constexpr float kFoodZ = -2;
constexpr float kShowerZ = -3;
constexpr float kSleepZ = -2.6f;
constexpr float kCanvasHeight = 960;  // the screens' reference height, in which the banner is measured

// The point of the plane z = planeZ under a point of the screen given in fractions from the top
// left, as the room's camera sees it.
Vec3 OnPlane(pk::World& world, float fx, float fy, float planeZ) {
  pk::Camera* cam = pk::Camera::Main(world);
  Vec2 screen = world.screenSize();
  if (screen.x <= 0 || screen.y <= 0) screen = {540, 960};
  if (!cam) return {0, 0, planeZ};
  pk::Ray ray = cam->ScreenPointToRay({fx * screen.x, (1 - fy) * screen.y});
  float t = std::fabs(ray.direction.z) < 1e-6f ? 0 : (planeZ - ray.origin.z) / ray.direction.z;
  Vec3 p = ray.At(t);
  return {p.x, p.y, planeZ};
}

pk::SpriteRenderer* AddSprite(pk::Object& o, pk::TexturePtr texture, Vec2 size, int order, Vec2 pivot = {0.5f, 0.5f}) {
  auto* sr = o.AddComponent<pk::SpriteRenderer>();
  sr->sprite.texture = std::move(texture);
  sr->sprite.pivot = pivot;
  sr->size = size;
  sr->sortingOrder = order;
  return sr;
}

pk::AudioSource* AddLoop(pk::Object& parent, const std::string& name, pk::AudioClipPtr clip) {
  pk::Object* o = parent.world().CreateObject(name, &parent);
  auto* src = o->AddComponent<pk::AudioSource>();
  src->clip = std::move(clip);
  src->loop = true;
  return src;
}

std::vector<pk::AudioClipPtr> Sounds(pk::World& world, std::initializer_list<const char*> names) {
  std::vector<pk::AudioClipPtr> out;
  for (const char* n : names)
    if (pk::AudioClipPtr c = LoadSound(world, n)) out.push_back(std::move(c));
  return out;
}

std::vector<pk::AudioClipPtr> Concat(std::vector<pk::AudioClipPtr> a, const std::vector<pk::AudioClipPtr>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

pk::Object* PufkinPart(RoomParts& parts, std::string_view path) {
  return parts.bear ? parts.bear->object().FindChild(std::string("Pufkin/") + std::string(path)) : nullptr;
}

// --- feeding

void BuildFood(RoomParts& parts, WindowShop* shop) {
  pk::World& world = parts.world;
  pk::Object* actionObj = parts.actionObjects[static_cast<size_t>(ActionType::Food)];
  // Each food of the catalogue gets its object: its picture standing on the plate, a round
  // trigger to hold it by and to meet the mouth.
  if (ProductShop* page = shop ? shop->Page(ProductTypen::Food) : nullptr)
    for (Product& p : page->products) {
      pk::TexturePtr picture = p.image;
      p.obj = [picture](pk::Object& root) {
        AddSprite(root, picture, {0.62f, 0.62f}, 12, {0.5f, 0.22f});
        auto* c = root.AddComponent<pk::CircleCollider2D>();
        c->radius = 0.24f;
        c->offset = {0, 0.17f};
        c->isTrigger = true;
        root.AddComponent<FoodObject>()->dragPlaneZ = kFoodZ;
      };
    }

  auto* food = actionObj->AddComponent<ActionFood>();
  pk::Object* platesRoot = world.CreateObject("Plates", actionObj);
  pk::TexturePtr plateTex = pics::Plate();
  static constexpr float xs[] = {0.27f, 0.5f, 0.73f};
  constexpr float kPlatesY = 0.765f;  // just above the care buttons, from the top of the screen
  for (int i = 0; i < 3; ++i) {
    pk::Object* plate = world.CreateObject("Plate" + std::to_string(i), platesRoot);
    plate->SetPosition(OnPlane(world, xs[i], kPlatesY, kFoodZ));
    AddSprite(*plate, plateTex, {0.72f, 0.36f}, 10);
    plate->AddComponent<Plate>()->action = food;
    plate->SetActive(false);
    food->plates.push_back(plate);
  }
  // The care buttons move up over the advert banner; the plates go up with them.
  pk::World* wp = &world;
  std::vector<pk::Handle<pk::Object>> plateHandles(food->plates.begin(), food->plates.end());
  auto keepClear = [wp, plateHandles] {
    const AdsManager* ads = AdsManager::Instance.Get();
    const float lift = ads ? ads->BannerHeight() / kCanvasHeight : 0.0f;
    for (size_t i = 0; i < plateHandles.size(); ++i)
      if (pk::Object* p = plateHandles[i].Get()) p->SetPosition(OnPlane(*wp, xs[i], kPlatesY - lift, kFoodZ));
  };
  AdsManager::bannerChanged.Subscribe(food, keepClear);
  keepClear();

  // The mouth: a trigger over Pufkin's mouth in the food's plane.
  pk::Object* mouth = world.CreateObject("Mouth", actionObj);
  mouth->SetTag("mouth");
  auto* mc = mouth->AddComponent<pk::CircleCollider2D>();
  mc->radius = 0.14f;
  mc->isTrigger = true;
  auto* follow = mouth->AddComponent<MouthTarget>();
  follow->mouth = PufkinPart(parts, "TouchZones/Mouth");
  // A hair behind the food, so a press on a food at the mouth takes the food.
  follow->planeZ = kFoodZ + 0.05f;

  food->firstClip = VoiceLines::Clips(world, "food_start").empty() ? nullptr : VoiceLines::Clips(world, "food_start")[0];
  food->clips = Concat(VoiceLines::Clips(world, "eat"), {VoiceLines::Clip(world, "remark_1"), VoiceLines::Clip(world, "remark_2"),
                                                         VoiceLines::Clip(world, "remark_3")});
  std::erase(food->clips, nullptr);
  food->clips18 = food->clips;
  food->hrrs = Sounds(world, {"sounds/eat_1", "sounds/eat_2", "sounds/eat_3"});
  food->stopSounds = VoiceLines::Clips(world, "refusal");
  WindowGameplay* gameplay = parts.gameplay;
  pk::Handle<WindowShop> shopHandle = shop;
  food->openShop = [gameplay, shopHandle] {
    WindowShop* s = shopHandle.Get();
    if (!s) return;
    s->Open();
    s->_ChangePage_(static_cast<int>(ProductTypen::Food));
    gameplay->Close();
  };
  if (shop) {
    // Back from the shop during feeding, the plates take what was just bought.
    pk::Handle<ActionFood> foodHandle = food;
    std::function<void()> before = shop->afterBackToGameplay;
    shop->afterBackToGameplay = [before, foodHandle] {
      MainController* room = MainController::Instance.Get();
      if (room && room->CurrentAction == ActionType::Food)
        if (ActionFood* f = foodHandle.Get()) f->UpdateFood();
      if (before) before();
    };
  }
}

// --- shower

void BuildShower(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* actionObj = parts.actionObjects[static_cast<size_t>(ActionType::Shower)];

  // Pufkin's body as the sponge sees it: his outline seen from the camera, on the sponge's plane.
  pk::Object* body = world.CreateObject("BearShape", actionObj);
  Vec3 lo = OnPlane(world, 0.33f, 0.73f, kShowerZ), hi = OnPlane(world, 0.67f, 0.32f, kShowerZ);
  // A hair behind the sponge, so a press on the sponge over Pufkin still takes the sponge.
  body->SetPosition({(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, kShowerZ + 0.05f});
  float hw = (hi.x - lo.x) * 0.5f, hh = (hi.y - lo.y) * 0.5f;
  auto* shape = body->AddComponent<pk::PolygonCollider2D>();
  shape->points = {{-hw * 0.7f, -hh}, {hw * 0.7f, -hh}, {hw, -hh * 0.2f}, {hw * 0.95f, hh * 0.7f},
                   {hw * 0.6f, hh},   {-hw * 0.6f, hh}, {-hw * 0.95f, hh * 0.7f}, {-hw, -hh * 0.2f}};
  shape->isTrigger = true;

  // The tap: the shower head over Pufkin, its water (first child), a glow that pulses while off.
  pk::Object* tap = world.CreateObject("ShowerTap", actionObj);
  // Low enough to stay clear of the gauges also while the banner lifts the room's picture.
  tap->SetPosition(OnPlane(world, 0.3f, 0.3f, kShowerZ));
  pk::Object* water = world.CreateObject("Water", tap);
  water->localPosition = {0.12f, -1.05f, 0.02f};
  AddSprite(*water, pics::Water(), {0.5f, 1.7f}, 21);
  pk::Object* glow = world.CreateObject("Outline", tap);
  glow->localPosition = {0, 0, 0.03f};
  pk::SpriteRenderer* glowSprite = AddSprite(*glow, pics::Glow(), {1.25f, 1.25f}, 20);
  glowSprite->material = pk::Material::Sprite();
  AddSprite(*tap, pics::ShowerHead(), {0.95f, 0.95f}, 22);
  auto* tapBox = tap->AddComponent<pk::BoxCollider2D>();
  tapBox->size = {0.95f, 0.95f};
  tapBox->isTrigger = true;
  auto* switcher = tap->AddComponent<ShowerSwitcher>();
  switcher->outline = glowSprite;
  // The running water's sound sits on the action's own object: it goes quiet with the action.
  auto* waterSound = actionObj->AddComponent<pk::AudioSource>();
  waterSound->clip = LoadSound(world, "sounds/water");
  waterSound->loop = true;
  switcher->waterSound = actionObj;
  switcher->turnSound = LoadSound(world, "sounds/switch");

  // The sponge, waiting at the right; its working point is its middle.
  pk::Object* sponge = world.CreateObject("Sponge", actionObj);
  // Waiting on the left, clear of the screen's buttons on the right.
  sponge->SetPosition(OnPlane(world, 0.15f, 0.56f, kShowerZ));
  AddSprite(*sponge, pics::Sponge(), {0.62f, 0.62f}, 24);
  auto* spongeBox = sponge->AddComponent<pk::BoxCollider2D>();
  spongeBox->size = {0.62f, 0.45f};
  spongeBox->isTrigger = true;
  pk::Object* point = world.CreateObject("SpongePos", sponge);
  auto* shower = sponge->AddComponent<ActionShower>();
  shower->spongeZ = kShowerZ;
  // Bubbles on the sponge's own plane, just behind it, so they show where it scrubs.
  shower->bubbleZ = kShowerZ + 0.02f;
  shower->bearCollider = shape;
  shower->spongePos = point;
  shower->switcher = switcher;
  shower->sprites = {pics::Bubble(0), pics::Bubble(1), pics::Bubble(2)};
  shower->bubblesPrefab = [](pk::Object& root) {
    // Bubbles sit just behind the sponge, on its plane, so they show where it scrubs.
    float s = 0.16f + 0.12f * root.world().random().Value();
    AddSprite(root, nullptr, {s, s}, 23);
  };
  std::vector<pk::AudioClipPtr> remarks = {nullptr};
  for (auto& c : VoiceLines::Clips(world, "wash")) remarks.push_back(c);
  for (const char* id : {"remark_4", "remark_5"})
    if (auto c = VoiceLines::Clip(world, id)) remarks.push_back(c);
  shower->clips = remarks;
  auto first = [&](const char* category) {
    auto list = VoiceLines::Clips(world, category);
    return list.empty() ? nullptr : list[0];
  };
  shower->bubbleSound = LoadSound(world, "sounds/bubble");
  shower->washMe = first("wash_me");
  shower->already = first("already_clean");
}

// --- sleep

void BuildSleep(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* actionObj = parts.actionObjects[static_cast<size_t>(ActionType::Sleep)];
  auto* sleep = actionObj->AddComponent<ActionSleep>();

  // Where Pufkin stands when he wakes: his holder's own place.
  pk::Object* marker = world.CreateObject("BearZzzPos");
  marker->localPosition = parts.bear ? parts.bear->object().localPosition : room_layout::kHolderPosition;
  sleep->bearZzzPos = marker;

  pk::Object* shadow = world.CreateObject("Shadow", actionObj);
  // Nearer the camera than any floor the view shows, so the floor cannot draw over the dark; the
  // figure, the switch and the notes draw after it by their order.
  shadow->SetPosition({0, 0, -5});
  AddSprite(*shadow, pk::Texture::White(), {14, 22}, 5)->color = Color(0.04f, 0.05f, 0.2f, 0.66f);
  shadow->SetActive(false);
  sleep->shadow = shadow;

  pk::Object* figure = world.CreateObject("PufkinSleep", actionObj);
  figure->SetPosition(OnPlane(world, 0.52f, 0.6f, kSleepZ));
  AddSprite(*figure, pics::SleepingPufkin(), {1.9f, 1.9f}, 6);
  figure->SetActive(false);
  sleep->brumkaSleep = figure;

  pk::Object* sw = world.CreateObject("LightSwitch", actionObj);
  // On the wall between the window and the picture, clear of the side buttons.
  sw->SetPosition(OnPlane(world, 0.56f, 0.235f, kShowerZ));
  pk::TexturePtr off = pics::LightSwitch(false), on = pics::LightSwitch(true);
  pk::SpriteRenderer* swSprite = AddSprite(*sw, off, {0.42f, 0.56f}, 30);
  swSprite->material = pk::Material::Sprite();
  auto* swBox = sw->AddComponent<pk::BoxCollider2D>();
  swBox->size = {0.42f, 0.56f};
  swBox->isTrigger = true;
  auto* light = sw->AddComponent<LightSwitcher>();
  light->action = sleep;
  light->clickSound = LoadSound(world, "sounds/switch");
  sleep->turnButton = swSprite;
  sleep->spriteOn = on;
  sleep->spriteOff = off;

  sleep->sprites = {pics::Note(0), pics::Note(1), pics::Note(2)};
  sleep->notePrefab = [](pk::Object& root) {
    AddSprite(root, nullptr, {0.42f, 0.42f}, 32);
    root.AddComponent<Note>()->speed = 0.6f;
  };
  sleep->noteSpread = 0.38f;
  sleep->moment = VoiceLines::Clips(world, "bedtime");
  sleep->moment18 = sleep->moment;
  sleep->nightMusic = AddLoop(*actionObj, "NightMusic", LoadSound(world, "sounds/night_tune"));
}

// --- the touch action and the fish

void BuildTouch(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* actionObj = parts.actionObjects[static_cast<size_t>(ActionType::Fap)];
  auto* fap = actionObj->AddComponent<ActionFap>();
  fap->TouchZones = PufkinPart(parts, "TouchZones");
  // The music bar leaves the bottom of the screen to Pufkin's feet and the touches.
  fap->button = parts.hud.musicControls;
  pk::TexturePtr sparkle = pics::Sparkle();
  fap->flashPrefab = [sparkle](pk::Object& root) {
    AddSprite(root, sparkle, {0.55f, 0.55f}, 40);
    root.AddComponent<Flashlight>();
  };
  (void)world;
}

void BuildFish(RoomParts& parts) {
  pk::World& world = parts.world;
  pk::Object* o = world.CreateObject("FishSpawner", parts.look.root);
  auto* spawner = o->AddComponent<FishSpawner>();
  spawner->sprites = {pics::Fish(0), pics::Fish(1), pics::Fish(2), pics::Fish(3)};
  // Above Pufkin's head, where a tap reaches them rather than him, and low enough to stay on
  // the screen while the banner lifts the room's picture.
  spawner->minY = 1.35f;
  spawner->maxY = 1.95f;
  spawner->X = 4.5f;
  spawner->zBack = 2.6f;
  spawner->zFor = 1.6f;
  // About five swim at a time (one sets off every one to four seconds and crosses in eight to
  // fourteen); nine cover a run of quick starts, and one more is made only if ever needed.
  spawner->keepReady = 9;
  pk::AudioClipPtr splash = LoadSound(world, "sounds/fish");
  spawner->fishPrefab = [splash](pk::Object& root) {
    AddSprite(root, nullptr, {0.8f, 0.4f}, 2);
    auto* box = root.AddComponent<pk::BoxCollider2D>();
    box->size = {0.8f, 0.4f};
    box->isTrigger = true;
    auto* fish = root.AddComponent<Fish>();
    fish->speed = 0.7f + 0.5f * root.world().random().Value();
    fish->splash = splash;
  };
}

}  // namespace

void BuildRoomCare(RoomParts& parts) {
  WindowShop* shop = Windows::GetWindow<WindowShop>(parts.world);
  if (!shop) pk::Log::Warning("The room has no shop; feeding has no foods");
  BuildFood(parts, shop);
  BuildShower(parts);
  BuildSleep(parts);
  BuildTouch(parts);
  BuildFish(parts);
}

}  // namespace pufkin
