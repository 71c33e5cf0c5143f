/*
 * Builds the minigame side of the room out of code: the gift box and toy crate on the floor, four
 * game pages, their on-screen controls, the menu that picks a game and the game-over screen.
 * BuildRoomMinigames drives it in order: sounds, script call, the GamePage component, boxes, page
 * controls, then the pages in a loop, then the windows. Page builders add a game component to
 * their page object and return UI objects through the controls and bottom lists, which the loop
 * ties to page visibility and to the ad banner's height. A page is known everywhere by its index
 * from 0 to 3, so the name, tune, camera, builder and menu tables must keep one order. Button
 * handlers hold plain pointers to components made here, while the room controller and ads manager
 * are looked up afresh when needed.
 */
#include "game/scenes/room_minigames.h"

#include <charconv>
#include <string>
#include <vector>

#include "engine/automation/script_calls.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigid_body2d.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/procedural_textures.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/icons.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/character/voice_lines.h"
#include "game/minigames/bear_snake.h"
#include "game/minigames/game_art.h"
#include "game/minigames/game_box.h"
#include "game/minigames/game_page.h"
#include "game/minigames/game_space.h"
#include "game/minigames/mini_games.h"
#include "game/minigames/page_camera.h"
#include "game/minigames/page_games.h"
#include "game/minigames/page_music.h"
#include "game/minigames/window_game_over.h"
#include "game/minigames/window_games.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/scenes/room_parts.h"
#include "game/sound/sound_assets.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "game/ui/windows.h"

namespace pufkin {

using pk::Color;
using pk::Object;
using pk::Vec2;
using pk::Vec3;
namespace style = kit::style;
namespace art = game_art;

namespace {

// Base of the scene helpers below: the position is local to the parent, and a null parent is
// allowed, as BearPos uses it.
Object* Node(pk::World& world, const char* name, Object* parent, Vec3 at = {}, Vec3 scale = Vec3::One()) {
  Object* o = world.CreateObject(name, parent);
  o->localPosition = at;
  o->localScale = scale;
  return o;
}

// Adds a renderer to an object that already exists, which templates need because they are handed
// their root. SpriteObj is the variant that makes the object too.
pk::SpriteRenderer* Sprite(Object& o, const pk::TexturePtr& tex, Vec2 size, int order = 0) {
  auto* r = o.AddComponent<pk::SpriteRenderer>(art::SpriteOf(tex));
  r->size = size;
  r->sortingOrder = order;
  return r;
}

Object* SpriteObj(pk::World& world, const char* name, Object* parent, Vec3 at, const pk::TexturePtr& tex, Vec2 size,
                  int order = 0) {
  Object* o = Node(world, name, parent, at);
  Sprite(*o, tex, size, order);
  return o;
}

// A flat backdrop quad filling the page camera's view.
Object* Backdrop(pk::World& world, Object* page, const pk::TexturePtr& tex, Vec2 size, Vec2 uvScale, float z,
                 Vec3 euler = {}) {
  // Pages face a camera on the negative z side, so a larger z lies further back. uvScale is how
  // often the picture repeats over the quad: the grass page's 5.6 by 9.6 quad with 2.4 by 4.2
  // repeats gives tiles of about 2.33 by 2.29 units, nearly square. Change size and uvScale
  // together or the pattern stretches.
  Object* o = Node(world, "Backdrop", page, {0, 0, z});
  o->localRotation = pk::Quat::Euler(euler);
  auto mat = pk::Material::Unlit(Color::White(), tex);
  o->AddComponent<pk::MeshRenderer>(pk::Mesh::Quad(size, uvScale), mat);
  return o;
}

// The box node is centred on its position and the text is a child of it. With wrapping off and
// best fit on, a long string shrinks towards size 14 on its one line instead of breaking, so the
// size passed in is the largest it gets. The Text is returned, not the box, so callers can store
// it and change the string later.
pk::Text* Label(Object& parent, const char* name, const std::string& text, float size, Vec2 box, Vec2 at, Vec2 anchor,
                Color c = style::kInk) {
  Object* n = kit::MakeNode(parent, name, box, at, anchor);
  kit::Rect(*n).pivot = {0.5f, 0.5f};
  pk::Text* t = kit::MakeText(*n, "Text", text, size, c);
  t->fontStyle = pk::FontStyle::Bold;
  t->wrap = false;
  t->bestFit = true;
  t->minFontSize = 14;
  return t;
}

// The page's score, a white pill under the needs.
pk::Text* ScorePill(Object& ui, pk::IconType icon) {
  // Anchored to the top centre, so y is measured down from the top edge. The value box is 96 wide
  // and sits 18 right of the centre of the 170 wide pill, which makes it run from 55 to 151 and
  // leaves the left end to the icon.
  Object* pill = kit::MakeNode(ui, "Score", {170, 60}, {0, -222}, {0.5f, 1});
  kit::Rect(*pill).pivot = {0.5f, 0.5f};
  pill->AddComponent<pk::Image>()->Panel(Color(1, 1, 1, 0.94f), 30).Shadow(12, {0, -4}, style::kShadow).raycastTarget = false;
  kit::MakeIcon(*pill, "Icon", icon, {34, 34}, {34, 0}, {0, 0.5f}, Color::Hex(0xFFB938));
  return Label(*pill, "Value", "0", 32, {96, 48}, {18, 0}, {0.5f, 0.5f});
}

struct Sounds {
  pk::AudioClipPtr click, coin, whip, hit, miss, pop, crash, move, bonus, open;
};

// Loaded once per build and passed by const reference to the builders, which copy single clip
// pointers into their components. Nothing keeps a reference to the struct itself, so it may end
// with BuildRoomMinigames.
Sounds LoadGameSounds(pk::World& world) {
  Sounds s;
  s.whip = LoadSound(world, "sounds/game_whip");
  s.hit = LoadSound(world, "sounds/game_hit");
  s.miss = LoadSound(world, "sounds/game_miss");
  s.pop = LoadSound(world, "sounds/game_pop");
  s.crash = LoadSound(world, "sounds/game_crash");
  s.move = LoadSound(world, "sounds/game_move");
  s.bonus = LoadSound(world, "sounds/game_bonus");
  s.open = LoadSound(world, "sounds/game_box_open");
  return s;
}

// --- the boxes in the room

void BuildBoxes(RoomParts& parts, Object* smile, const Sounds& sounds) {
  // The gift and the crate stand on the same spot with the same 18 degree turn, so only one of
  // them should be active at a time: the gift starts visible and the crate starts hidden.
  pk::World& world = parts.world;
  // Toon materials made through this helper share one outline colour and are also listed with the
  // room's quality object when there is one. A new toon material for the boxes should come from
  // here too, or the quality list won't hold it.
  auto toon = [&](Color c) {
    auto m = pk::Material::Toon(c);
    m->SetColor("_OutlineColor", Color::Hex(0x4A2E25));
    if (parts.look.quality) parts.look.quality->materials.push_back(m);
    return m;
  };
  // Front left on the floor, clear of Pufkin and of the touch catcher behind him.
  const Vec3 at{-1.12f, room_layout::kRoomDrop + room_layout::kFloorY, -0.7f};

  // The closed box: a gift with a ribbon and a pulsing glow behind it.
  Object* closed = Node(world, "ClosedBox", smile, at);
  closed->localRotation = pk::Quat::Euler(0, 18, 0);
  Node(world, "Body", closed, {0, 0.26f, 0})->AddComponent<pk::MeshRenderer>(pk::Mesh::RoundedBox({0.56f, 0.5f, 0.56f}, 0.05f), toon(Color::Hex(0xF58BB0)));
  Node(world, "Lid", closed, {0, 0.54f, 0})->AddComponent<pk::MeshRenderer>(pk::Mesh::RoundedBox({0.62f, 0.12f, 0.62f}, 0.04f), toon(Color::Hex(0xFF9DBA)));
  // One material serves both bands and both bow loops. The bands are 0.62 high around y 0.3, so
  // they end at 0.61, just above the lid's top at 0.60. That 0.01 keeps the ribbon visible over
  // the lid instead of sharing its surface.
  auto ribbon = toon(Color::Hex(0xFFE27A));
  Node(world, "RibbonA", closed, {0, 0.3f, 0})->AddComponent<pk::MeshRenderer>(pk::Mesh::Box({0.12f, 0.62f, 0.58f}), ribbon);
  Node(world, "RibbonB", closed, {0, 0.3f, 0})->AddComponent<pk::MeshRenderer>(pk::Mesh::Box({0.58f, 0.62f, 0.12f}), ribbon);
  for (float side : {-1.0f, 1.0f}) {
    Object* bow = Node(world, "Bow", closed, {side * 0.1f, 0.64f, 0});
    bow->localRotation = pk::Quat::Euler(0, 0, side * 35);
    bow->AddComponent<pk::MeshRenderer>(pk::Mesh::Torus(0.08f, 0.03f, 16, 8), ribbon);
  }
  Object* glow = SpriteObj(world, "Outline", closed, {0, 0.34f, 0.35f}, art::SoftDot(), {1.3f, 1.3f}, 1);
  // The glow gets a material of its own, kept in a variable because the activator below receives
  // the same pointer. Changing that material there changes this sprite and nothing else.
  auto outline = pk::Material::Sprite(Color(1, 0.9f, 0.55f, 0.9f));
  glow->GetComponent<pk::SpriteRenderer>()->material = outline;
  // The collider is simpler and a little larger than the drawn gift: with its centre at 0.35 and
  // height 0.8 it reaches from y -0.05 to 0.75, so the bow is covered as well.
  closed->AddComponent<pk::BoxCollider>()->size = {0.7f, 0.8f, 0.7f};
  closed->GetComponent<pk::BoxCollider>()->center = {0, 0.35f, 0};

  // The toy box: an open wooden crate with a ball, a block and a star peeking out.
  Object* toys = Node(world, "GameBox", smile, at, Vec3::One() * 1.15f);
  toys->localRotation = pk::Quat::Euler(0, 18, 0);
  auto wood = toon(Color::Hex(0xD99A5E));
  Node(world, "Crate", toys, {0, 0.22f, 0})->AddComponent<pk::MeshRenderer>(pk::Mesh::RoundedBox({0.64f, 0.44f, 0.5f}, 0.04f), wood);
  // The crate's front face is at z -0.25. The band is 0.02 thick around -0.255, so it stands out
  // by 0.015 and isn't lost inside the wood.
  Node(world, "Band", toys, {0, 0.3f, -0.255f})->AddComponent<pk::MeshRenderer>(pk::Mesh::Box({0.66f, 0.07f, 0.02f}), toon(Color::Hex(0xB87A45)));
  Node(world, "Ball", toys, {-0.12f, 0.5f, 0.02f})->AddComponent<pk::MeshRenderer>(pk::Mesh::Sphere(0.15f, 20, 14), toon(Color::Hex(0x6FCBFF)));
  Object* block = Node(world, "Block", toys, {0.15f, 0.5f, 0.05f});
  block->localRotation = pk::Quat::Euler(10, 30, 15);
  block->AddComponent<pk::MeshRenderer>(pk::Mesh::RoundedBox({0.17f, 0.17f, 0.17f}, 0.03f), toon(Color::Hex(0x8AE6A8)));
  SpriteObj(world, "Star", toys, {0.02f, 0.66f, -0.1f}, art::BonusStar(), {0.26f, 0.26f}, 2);
  // These sizes are local, so the crate's 1.15 scale enlarges them along with the meshes: the
  // height of 0.85 becomes about 0.98 in the parent's units.
  toys->AddComponent<pk::BoxCollider>()->size = {0.75f, 0.85f, 0.6f};
  toys->GetComponent<pk::BoxCollider>()->center = {0, 0.38f, 0};
  auto* box = toys->AddComponent<GameBox>();
  box->bored = VoiceLines::Clips(world, "bored");
  box->bored18 = VoiceLines::Clips(world, "bored18");
  box->whatGame = VoiceLines::Clip(world, "what_game");
  // Hidden only after its parts and voice clips are in place. The activator on the gift is given
  // this object, so the link works while the crate is inactive.
  toys->SetActive(false);

  auto* activator = closed->AddComponent<GameBoxActivator>();
  activator->gameBox = toys;
  activator->clip = sounds.open;
  activator->outline = outline;
}

// --- page 0: apple aim

void BuildAppleAim(pk::World& world, Object* page, Object& ui, const Sounds& sounds, std::vector<pk::Handle<Object>>& controls,
                   std::vector<pk::Handle<Object>>& bottom) {
  Backdrop(world, page, art::Sky(), {5.6f, 9.6f}, {1, 1}, 1.5f);
  Object* board = Node(world, "Board", page, {0, 0.4f, 0});
  // Target, apple and sight share the board's centre and are layered twice over, by falling z
  // (0.2, 0.1, 0) and by rising sorting order (0, 2, 3). Keep both in step when adding a layer, so
  // the sight stays on top of the apple.
  SpriteObj(world, "Target", board, {0, 0, 0.2f}, art::Target(), {2.6f, 2.6f}, 0);
  Object* apple = SpriteObj(world, "Apple", board, {0, 0, 0.1f}, art::Apple(), {0.6f, 0.6f}, 2);
  Object* sight = SpriteObj(world, "Sight", board, {0, 0, 0}, art::Sight(), {0.75f, 0.75f}, 3);
  auto* game = page->AddComponent<GameAppleAim>();
  game->apple = apple;
  game->sight = sight;
  game->hitClip = sounds.hit;
  game->missClip = sounds.miss;

  // The controls live on the canvas, not under the page, so hiding the page doesn't hide them.
  // They start inactive and go into the controls list, which the caller gives to the page's
  // ShowWithPage.
  Object* controlsUi = kit::MakeFill(ui, "AppleAimControls");
  game->scoreText = ScorePill(*controlsUi, pk::IconType::Apple);
  SuperButton* shoot = kit::MakeButton(*controlsUi, "ShootButton", "Жми!", style::kCoral, {250, 84}, {0, 240}, {0.5f, 0},
                                       pk::IconType::Apple);
  kit::Rect(shoot->object()).pivot = {0.5f, 0.5f};
  shoot->onClick.AddListener([game] { game->Press(); });
  // Only controls close to the bottom edge go in this list, since its members are raised by the
  // banner's height. The score pill hangs from the top and stays out.
  bottom.push_back(&shoot->object());
  controlsUi->SetActive(false);
  controls.push_back(controlsUi);
}

// --- page 1: catch Brumka

void BuildCatchBrumka(pk::World& world, Object* page, Object& ui, const Sounds& sounds,
                      std::vector<pk::Handle<Object>>& controls) {
  Backdrop(world, page, art::Grass(), {5.6f, 9.6f}, {2.4f, 4.2f}, 1.5f);
  auto* game = page->AddComponent<GameCatchBrumka>();
  game->popClip = sounds.pop;
  game->catchClip = sounds.hit;
  game->missClip = sounds.miss;
  // Two columns of three burrows between the score and the buttons.
  int i = 0;
  // The running index is row * 2 + col, and rows go down by 1.05: index 3 is row 1, column 1, at x
  // 0.9 and y -0.05.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col, ++i) {
      const std::string name = "Burrow" + std::to_string(i);
      Object* burrow = Node(world, "Burrow", page, {col == 0 ? -0.9f : 0.9f, 1.0f - 1.05f * static_cast<float>(row), 0});
      burrow->SetName(name);
      Sprite(*burrow, art::Burrow(), {1.3f, 0.78f}, 0);
      // Brumka is drawn between the burrow (order 0) and its lip (order 2), so the lip covers his
      // lower part and he seems to stand in the hole. He starts hidden.
      Object* brumka = SpriteObj(world, "Brumka", burrow, {0, 0.32f, -0.05f}, art::Brumka(), {0.85f, 0.85f}, 1);
      brumka->SetActive(false);
      // The front lip of the burrow over his feet.
      Object* lip = SpriteObj(world, "Lip", burrow, {0, -0.14f, -0.1f}, art::Burrow(), {1.3f, 0.3f}, 2);
      // Shows only a strip 0.36 of the picture's height. Of the burrow's 0.78 that would be about
      // 0.28, close to the 0.3 given to the lip, so the strip looks almost unstretched over the
      // full picture behind it.
      lip->GetComponent<pk::SpriteRenderer>()->sprite.uv = {0, 0, 1, 0.36f};
      // The touch shape sits on the burrow, not on Brumka, so it is there whether or not he is
      // showing. It reaches from y -0.3 to 0.8 and so covers him too, as his top is at about 0.75.
      auto* shape = burrow->AddComponent<pk::BoxCollider>();
      shape->size = {1.2f, 1.1f, 0.2f};
      shape->center = {0, 0.25f, 0};
      auto* tap = burrow->AddComponent<BurrowTap>();
      tap->game = game;
      // The index matches the burrow's place in game->burrows because both follow the same loop.
      // Reordering or skipping a push would make a tap point at another burrow.
      tap->index = i;
      game->burrows.push_back(burrow);
    }

  Object* controlsUi = kit::MakeFill(ui, "CatchControls");
  game->scoreText = ScorePill(*controlsUi, pk::IconType::Star);
  // One heart per life, so the row follows kLives. Hearts are 40 apart starting at x 122; the
  // first one's left edge is at 104, clear of the score pill, which ends at 85. They are stored
  // from left to right.
  for (int h = 0; h < GameCatchBrumka::kLives; ++h) {
    // Beside the score, clear of the burrows.
    pk::Icon* heart = kit::MakeIcon(*controlsUi, "Heart" + std::to_string(h), pk::IconType::Heart, {36, 36},
                                    {122 + static_cast<float>(h) * 40, -222}, {0.5f, 1}, Color::Hex(0xFF6F91));
    kit::Rect(heart->object()).pivot = {0.5f, 0.5f};
    game->hearts.push_back(&heart->object());
  }
  controlsUi->SetActive(false);
  controls.push_back(controlsUi);
}

// --- page 2: the space game

pk::Template SpaceItem(const char* name, const pk::TexturePtr& tex, float size, float radius, bool cool, float spin) {
  // Returns a recipe rather than an object: the arguments are captured by value because the
  // template runs later, after SpaceItem has returned. Height follows the texture's proportions,
  // so a picture twice as tall as wide with size 0.7 becomes 0.7 by 1.4. The radius is given
  // separately and can be tighter than the picture.
  return [=](Object& root) {
    root.SetName(name);
    Sprite(root, tex, {size, size * static_cast<float>(tex->height()) / static_cast<float>(tex->width())}, 2);
    root.AddComponent<pk::CircleCollider2D>()->radius = radius;
    root.GetComponent<pk::CircleCollider2D>()->isTrigger = true;
    auto* c = root.AddComponent<CosmoObject>();
    // An item is either cool and worth 1 point or not cool and worth 0, so the one flag sets both
    // fields. Of the four items below only the star is cool.
    c->isCool = cool;
    c->score = cool ? 1 : 0;
    c->spin = spin;
  };
}

void BuildSpace(pk::World& world, Object* page, Object& ui, const Sounds& sounds, std::vector<pk::Handle<Object>>& controls,
                std::vector<pk::Handle<Object>>& bottom) {
  // The sky scrolls along the quad's u, turned to run down the screen.
  Object* sky = Backdrop(world, page, art::SpaceTile(), {10.5f, 6.0f}, {2.4f, 1.3f}, 1.5f, {0, 0, 90});
  // The backdrop above is 10.5 by 6 before its 90 degree turn, so on screen it is 6 wide and 10.5
  // high. The game gets its renderer to work on, which is why this page keeps the object Backdrop
  // returns.
  auto* game = page->AddComponent<GameSpace>();
  game->texture = sky->GetComponent<pk::MeshRenderer>();
  game->deltaTime = 1.0f;
  game->crashClip = sounds.crash;
  game->bonusClip = sounds.bonus;
  // The two asteroids differ in size and turn opposite ways, 60 and -90, each with a radius fitted
  // to its size. The comet doesn't spin.
  game->itemsPrefabs = {SpaceItem("Asteroid", art::Asteroid(), 0.8f, 0.34f, false, 60),
                        SpaceItem("Comet", art::Comet(), 0.7f, 0.26f, false, 0),
                        SpaceItem("Asteroid", art::Asteroid(), 0.62f, 0.27f, false, -90),
                        SpaceItem("Star", art::BonusStar(), 0.6f, 0.26f, true, 120)};
  Object* start = Node(world, "StartPos", page, {0, 4.4f, 0});
  game->startPos = start;
  // Lanes of faint dots, so the three places read at a glance.
  for (int lane = -1; lane <= 1; ++lane)
    for (int k = 0; k < 9; ++k) {
      // The dots take their x from GameSpace::kLaneX, so the marked lanes follow that constant.
      // Nine of them run from y 3.2 down to -2.8, behind the items and ship thanks to order -1.
      Object* dot = SpriteObj(world, "LaneDot", page, {static_cast<float>(lane) * GameSpace::kLaneX, 3.2f - 0.75f * static_cast<float>(k), 0.5f},
                              art::SoftDot(), {0.12f, 0.12f}, -1);
      dot->GetComponent<pk::SpriteRenderer>()->color = Color(1, 1, 1, 0.18f);
    }

  Object* ship = Node(world, "Brumka", page, {0, -0.3f, 0});
  Sprite(*ship, art::BrumkaShip(), {0.95f, 0.95f}, 3);
  auto* shape = ship->AddComponent<pk::CircleCollider2D>();
  shape->radius = 0.36f;
  shape->isTrigger = true;
  auto* player = ship->AddComponent<Game3Player>();
  player->gameSpace = game;
  // The blast looks after itself: it grows to 1.8 times its size in 0.45 seconds and is destroyed
  // at 0.5, just after the growth ends. If the tween is made longer, the delay must grow with it,
  // or the blast vanishes midway.
  player->crashEffect = [](Object& root) {
    root.SetName("Blast");
    auto* r = Sprite(root, art::Blast(), {0.9f, 0.9f}, 5);
    (void)r;
    root.world().TweenScale(root, Vec3::One() * 1.8f, 0.45f);
    root.world().Destroy(&root, 0.5f);
  };
  game->brumkaObject = ship;

  Object* controlsUi = kit::MakeFill(ui, "SpaceControls");
  game->scoreText = ScorePill(*controlsUi, pk::IconType::Star);
  // Each arrow is the whole half of the screen between the score and the buttons, with its mark
  // at the bottom: a thumb finds it without looking.
  for (int dir : {-1, 1}) {
    // With the anchor at the bottom centre, zones 270 wide placed at x -135 and 135 meet exactly
    // in the middle and don't overlap. The pivot at the bottom edge makes them rise from y 210 to
    // 650.
    Object* zone = kit::MakeNode(*controlsUi, dir < 0 ? "LeftArrow" : "RightArrow", {270, 440},
                                 {static_cast<float>(dir) * 135, 210}, {0.5f, 0});
    kit::Rect(*zone).pivot = {0.5f, 0};
    // Practically invisible, but the image has to be there as the touch area of the zone, which
    // carries the ButtonMove below.
    zone->AddComponent<pk::Image>()->color = Color(1, 1, 1, 0.001f);
    Object* mark = kit::MakeNode(*zone, "Mark", {84, 84}, {static_cast<float>(dir) * 70, 52}, {0.5f, 0});
    kit::Rect(*mark).pivot = {0.5f, 0.5f};
    auto* disc = mark->AddComponent<pk::Image>();
    disc->Panel(Color(1, 1, 1, 0.22f), 42).Border(Color(1, 1, 1, 0.55f), 3);
    // The visible disc lets touches through, so that a press on the mark reaches the zone behind
    // it.
    disc->raycastTarget = false;
    kit::MakeIcon(*mark, "Icon", dir < 0 ? pk::IconType::ArrowLeft : pk::IconType::ArrowRight, {44, 44}, {0, 0},
                  {0.5f, 0.5f}, Color::White());
    auto* move = zone->AddComponent<ButtonMove>();
    move->dir = dir;
    move->clip = sounds.move;
    bottom.push_back(zone);
  }
  controlsUi->SetActive(false);
  controls.push_back(controlsUi);
}

// --- page 3: the snake game

pk::Template CoinSign() {
  // Builds the "+5" sign with a coin, each with a darker or offset copy behind it. The text, its
  // shadow and the two sprites are handed to CoinPlus at the end. The string is fixed here in two
  // places, so a change of the amount must touch both.
  return [](Object& root) {
    auto* sign = root.AddComponent<CoinPlus>();
    Object* shadowCoin = SpriteObj(root.world(), "CoinShadow", &root, {-0.27f, -0.03f, 0.01f}, art::Coin(), {0.36f, 0.36f}, 8);
    Object* coin = SpriteObj(root.world(), "Coin", &root, {-0.3f, 0, 0}, art::Coin(), {0.36f, 0.36f}, 9);
    // The text first, its shadow as the text's own first child.
    Object* text = Node(root.world(), "Text", &root, {0.12f, 0, 0});
    auto* t = text->AddComponent<pk::TextMesh>("+5");
    t->characterSize = 0.34f;
    t->style = pk::FontStyle::Bold;
    t->color = Color::Hex(0xFFE27A);
    t->sortingOrder = 10;
    // Being a child of the text, the shadow moves and scales with it and its offset is relative to
    // the text. Order 9 against 10 keeps it behind.
    Object* shadow = Node(root.world(), "Shadow", text, {0.025f, -0.025f, 0.01f});
    auto* ts = shadow->AddComponent<pk::TextMesh>("+5");
    ts->characterSize = 0.34f;
    ts->style = pk::FontStyle::Bold;
    ts->color = Color(0.35f, 0.2f, 0.05f, 1);
    ts->sortingOrder = 9;
    sign->txt = t;
    sign->txtShadow = ts;
    sign->sprite1 = coin->GetComponent<pk::SpriteRenderer>();
    sign->sprite2 = shadowCoin->GetComponent<pk::SpriteRenderer>();
  };
}

// Used in two ways: as the snake's spinnerPrefab and for the three lollipops placed when the page
// is built, so both kinds share tag, trigger and pictures. The radius of 0.25 is half the sprite's
// size. Picture 0 is shown first and is also the first entry of the sprite list.
pk::Template Lollipop() {
  return [](Object& root) {
    root.SetTag("spinner");
    Sprite(root, art::Lollipop(0), {0.5f, 0.5f}, 3);
    root.AddComponent<pk::CircleCollider2D>()->radius = 0.25f;
    root.GetComponent<pk::CircleCollider2D>()->isTrigger = true;
    auto* s = root.AddComponent<Spinner>();
    for (int k = 0; k < 3; ++k) s->sprites.push_back(art::SpriteOf(art::Lollipop(k)));
  };
}

// This page has no canvas controls, hence the unused ui parameter, and the caller's controls list
// stays empty for it.
void BuildSnake(pk::World& world, Object* page, Object& /*ui*/, const Sounds& sounds) {
  Backdrop(world, page, pk::ProceduralTextures::VerticalGradient(8, 256, Color::Hex(0xC9EFC0), Color::Hex(0x9FDB9A)),
           {7, 12}, {1, 1}, 1.5f);
  Object* field = Node(world, "Field", page, {0, 0.1f, 0});
  Node(world, "Rim", field, {0, 0, 0.3f})
      ->AddComponent<pk::MeshRenderer>(pk::Mesh::RoundedBox({5.2f, 5.2f, 0.1f}, 0.25f), pk::Material::Unlit(Color::Hex(0xE0A86A)));
  // The rim's front face is at z 0.25, as it is 0.1 thick around 0.3. The field at 0.2 lies just
  // in front, and since it is 4.8 wide against 5.2, a border of 0.2 shows on every side.
  Backdrop(world, field, art::Field(), {4.8f, 4.8f}, {1, 1}, 0.2f);
  // The edges: four trigger strips just inside the rim.
  struct Edge {
    const char* tag;
    Vec3 at;
    Vec2 size;
  };
  // Strips 0.3 thick centred at 2.45 cover 2.3 to 2.6, and 2.6 is the rim's outer edge. The head's
  // radius is 0.3, so it touches a strip once its centre is 2.0 from the middle. At 5.2 long the
  // strips overlap in the corners and leave no gap.
  const Edge edges[] = {{"borderTop", {0, 2.45f, 0}, {5.2f, 0.3f}},
                        {"borderBottom", {0, -2.45f, 0}, {5.2f, 0.3f}},
                        {"borderLeft", {-2.45f, 0, 0}, {0.3f, 5.2f}},
                        {"borderRight", {2.45f, 0, 0}, {0.3f, 5.2f}}};
  for (const Edge& e : edges) {
    Object* o = Node(world, e.tag, field, e.at);
    // The tag, not just the name, tells one side from another, so each strip carries its own.
    o->SetTag(e.tag);
    auto* b = o->AddComponent<pk::BoxCollider2D>();
    b->size = e.size;
    b->isTrigger = true;
  }

  Object* head = Node(world, "BrumkaHead", field, {0, -1.2f, -1});
  auto* body = head->AddComponent<pk::RigidBody2D>();
  // Kinematic and without gravity: physics forces don't move the head, so its motion has to come
  // from script.
  body->isKinematic = true;
  body->gravityScale = 0;
  head->AddComponent<pk::CircleCollider2D>()->radius = 0.3f;
  // The face is a child of its own so that KeepUpright can act on the picture alone, while the
  // head that carries the body, collider and BearSnake is free to turn.
  Object* face = SpriteObj(world, "Face", head, {0, 0, 0}, art::Brumka(), {0.75f, 0.75f}, 6);
  face->AddComponent<KeepUpright>();
  auto* snake = head->AddComponent<BearSnake>();
  snake->coinPrefab = CoinSign();
  snake->spinnerPrefab = Lollipop();
  snake->whip = sounds.whip;
  snake->clips = VoiceLines::Clips(world, "brumka");
  snake->speed = 1.6f;
  snake->rotatePower = 3;

  auto* trail = field->AddComponent<SnakeTrail>();
  trail->head = head;
  trail->dot = art::SpriteOf(art::Dot());

  // The starting lollipops are placed in the field's coordinates, away from the head's start at
  // (0, -1.2).
  for (Vec3 at : {Vec3{-1.2f, 1.1f, -2}, Vec3{1.3f, 0.4f, -2}, Vec3{0.1f, 1.7f, -2}})
    world.Instantiate("Spinner", Lollipop(), field)->localPosition = at;
}

// --- the screens

void BuildWindowGames(RoomParts& parts, GamePage* pages) {
  pk::World& world = parts.world;
  Object* screen = kit::MakeScreen(*parts.canvas, "WindowGames");
  auto* window = screen->AddComponent<WindowGames>();
  Object* dim = kit::MakeFill(*screen, "Dim");
  dim->AddComponent<pk::Image>()->color = style::kDim;
  Object* panel = kit::MakePanel(*screen, "Panel", {480, 700}, {0, -10});
  Label(*panel, "Title", "Мини-игры", 42, {400, 60}, {0, -50}, {0.5f, 1});
  Label(*panel, "Hint", "Во что поиграем с Брумкой?", 22, {420, 30}, {0, -94}, {0.5f, 1}, style::kInkSoft);

  struct PageButton {
    const char* name;
    const char* title;
    const kit::ButtonStyle* look;
    pk::TexturePtr picture;
  };
  // The order is the page index: entry i opens page i through _ChooseGame_(i) and shows the level
  // of LowestLevel(i). Swapping two entries alone would put a picture on the wrong game.
  const PageButton buttons[GamePage::kPageCount] = {
      {"AppleAimButton", "Меткий глаз", &style::kCoral, art::Apple()},
      {"CatchButton", "Поймай Брумку", &style::kGreen, art::Brumka()},
      {"SpaceButton", "Космос", &style::kBlue, art::BrumkaShip()},
      {"SnakeButton", "Леденцы", &style::kYellow, art::Lollipop(0)}};
  for (int i = 0; i < GamePage::kPageCount; ++i) {
    // A grid of two columns: i % 2 picks the side and the whole-number division i / 2 the row. For
    // i = 3 that gives x 112 and y -425. Buttons of 206 by 170 at this spacing leave gaps of 18
    // across and 20 down.
    const float x = i % 2 == 0 ? -112 : 112, y = -235 - 190 * static_cast<float>(i / 2);
    SuperButton* b = kit::MakeButton(*panel, buttons[i].name, "", *buttons[i].look, {206, 170}, {x, y}, {0.5f, 1});
    kit::Rect(b->object()).pivot = {0.5f, 0.5f};
    // The picture and title go inside the button's Face child, not on the button root. FindChild's
    // result is used without a check, so kit::MakeButton has to keep making a child of that name.
    Object& face = *b->object().FindChild("Face");
    Object* picture = kit::MakeNode(face, "Picture", {92, 92}, {0, 18}, {0.5f, 0.5f});
    kit::Rect(*picture).pivot = {0.5f, 0.5f};
    auto* image = picture->AddComponent<pk::Image>();
    image->sprite = buttons[i].picture;
    image->preserveAspect = true;
    image->raycastTarget = false;
    Label(face, "Title", buttons[i].title, 24, {190, 34}, {0, -50}, {0.5f, 0.5f}, Color::White())->shadowColor =
        Color(0.2f, 0.1f, 0.3f, 0.45f);
    if (GamePage::LowestLevel(i) > 0) {
      // The lock badge: the level from which the game is open (the refusal still says it).
      Object* badge = kit::MakeNode(b->object(), "Lock", {96, 34}, {-8, -8}, {1, 1});
      kit::Rect(*badge).pivot = {1, 1};
      badge->AddComponent<pk::Image>()->Panel(Color(1, 1, 1, 0.95f), 17).raycastTarget = false;
      pk::Icon* lock = kit::MakeIcon(*badge, "Icon", pk::IconType::Lock, {20, 20}, {20, 0}, {0, 0.5f}, style::kInkSoft);
      kit::Rect(lock->object()).pivot = {0.5f, 0.5f};
      Label(*badge, "Level", std::to_string(GamePage::LowestLevel(i)) + " ур.", 18, {56, 28}, {14, 0}, {0.5f, 0.5f},
            style::kInkSoft);
      // The badge is stored with its level, so the window can match badges to the player's level.
      // Pages with no minimum level get neither a badge nor an entry.
      window->pageLocks.push_back({badge, GamePage::LowestLevel(i)});
    }
    b->onClick.AddListener([pages, i] { pages->_ChooseGame_(i); });
  }

  // The scene games: shown only while their scenes exist.
  struct SceneButton {
    const char* name;
    const char* title;
    const char* setting;
    float x;
  };
  const SceneButton scenes[] = {{"RunnerButton", "Бег", "games.runnerBuildIndex", -112},
                                {"CatchSceneButton", "Лови!", "games.catchBuildIndex", 112}};
  for (const SceneButton& s : scenes) {
    SuperButton* b = kit::MakeButton(*panel, s.name, s.title, style::kLavender, {206, 70}, {s.x, 150}, {0.5f, 0},
                                     pk::IconType::Play);
    kit::Rect(b->object()).pivot = {0.5f, 0.5f};
    // The scene's build index comes from the settings and is -1 when the setting is absent. It is
    // read once, during the build, and the same value goes to the click handler and the window's
    // list.
    const int index = static_cast<int>(world.settings().GetInt(s.setting, -1));
    b->onClick.AddListener([window, index] { window->StartSceneGame(index); });
    window->sceneGames.push_back({&b->object(), index});
    // Starts hidden; the window has the button and its index in sceneGames and so can show it.
    b->object().SetActive(false);
  }
  // The controller is looked up on each call instead of being captured, so the window doesn't hold
  // on to one that may be gone. Without a controller the call does nothing.
  window->openGame = [](int index) {
    if (MainController* room = MainController::Instance.Get()) room->OpenGame(index);
  };

  SuperButton* back = kit::MakeButton(*panel, "BackButton", "Назад", style::kWhite, {220, 76}, {0, 62}, {0.5f, 0},
                                      pk::IconType::ArrowLeft);
  kit::Rect(back->object()).pivot = {0.5f, 0.5f};
  back->onClick.AddListener([window] { window->_BackToGameplay_(); });
}

// The buttons under a game page: back to the room, how to play, another game.
void BuildGamesButtons(RoomParts& parts, GamePage* pages, std::vector<Object*>& changeButtons) {
  // The row belongs to the room's HUD and may be missing. Then no buttons are made and
  // changeButtons stays empty, so the page loop adds no GameButtonChanger.
  Object* row = parts.hud.gamesButtons;
  if (!row) return;
  SuperButton* back = kit::MakeButton(*row, "BackButton", "Комната", style::kWhite, {200, 80}, {-150, 0}, {0.5f, 0.5f},
                                      pk::IconType::Home);
  kit::Rect(back->object()).pivot = {0.5f, 0.5f};
  // -1 is no page index: it stands for leaving the games and going back to the room.
  back->onClick.AddListener([pages] { pages->_ChooseGame_(-1); });
  SuperButton* how = kit::MakeIconButton(*row, "HowToButton", pk::IconType::Question, style::kYellow, 80, {10, 0}, {0.5f, 0.5f});
  kit::Rect(how->object()).pivot = {0.5f, 0.5f};
  how->onClick.AddListener([pages] { pages->HowToPlay(); });
  pages->howToButton = &how->object();
  SuperButton* change = kit::MakeButton(*row, "ChangeGameButton", "Игры", style::kBlue, {170, 80}, {160, 0}, {0.5f, 0.5f},
                                        pk::IconType::Gamepad);
  kit::Rect(change->object()).pivot = {0.5f, 0.5f};
  // The handler takes the world's address rather than capturing parts, which is only a parameter
  // of the build.
  pk::World* w = &parts.world;
  change->onClick.AddListener([w] { MiniGames::SwitchScreens(*w, "WindowGameplay", "WindowGames"); });
  // Starts hidden, and is passed back through changeButtons so that the pages' GameButtonChanger
  // components can be given it.
  change->object().SetActive(false);
  changeButtons.push_back(&change->object());
}

// Accepts the text only if the whole of it is an int. "12" and "-3" pass; "", "+5", "12x" and a
// number too big for int fail. For "12x" the parser has already written 12 to out, so out counts
// only when the result is true.
bool IntArg(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Scripts' way to the game-over screen without playing a game to its end.
void RegisterGamesScriptCalls() {
  // The handler captures nothing and gets the world on each call, so it isn't bound to the world
  // that was being built when it was registered.
  pk::automation::RegisterCall("gameOver", [](pk::World& world, const std::vector<std::string>& args, std::string& error) {
    int score = 0, coins = 0;
    if (args.size() != 2 || !IntArg(args[0], score) || !IntArg(args[1], coins)) {
      error = "usage: gameOver SCORE COINS";
      return false;
    }
    // Looked up at call time, since the scene running then may have no such window. That case is
    // reported as an error to the script instead of being ignored.
    WindowGameOver* over = Windows::GetWindow<WindowGameOver>(world);
    if (!over) {
      error = "this scene has no game-over screen";
      return false;
    }
    over->Open(score, coins, nullptr);
    return true;
  });
}

}  // namespace

// Needs only a canvas, not the RoomParts the other builders take, and is outside the unnamed
// namespace, so code beyond this file can build the same screen. It fills in the window's fields
// and returns it for further setup.
WindowGameOver* BuildWindowGameOver(Object& canvas) {
  Object* screen = kit::MakeScreen(canvas, "WindowGameOver");
  auto* window = screen->AddComponent<WindowGameOver>();
  Object* dim = kit::MakeFill(*screen, "Dim");
  dim->AddComponent<pk::Image>()->color = style::kDim;
  Object* panel = kit::MakePanel(*screen, "Panel", {460, 560});
  Label(*panel, "Title", "Игра окончена", 40, {400, 56}, {0, -52}, {0.5f, 1});
  window->scoreText = Label(*panel, "ScoreText", "Счет: 0", 32, {380, 44}, {0, -116}, {0.5f, 1}, style::kInkSoft);

  Object* won = kit::MakeNode(*panel, "Coins", {300, 96}, {0, -200}, {0.5f, 1});
  kit::Rect(*won).pivot = {0.5f, 0.5f};
  won->AddComponent<pk::Image>()->Panel(Color::Hex(0xFFF6E0), 48).Border(Color::Hex(0xFFE3A3), 3).raycastTarget = false;
  kit::MakeIcon(*won, "CoinIcon", pk::IconType::Coin, {64, 64}, {52, 0}, {0, 0.5f});
  window->coinsCount = Label(*won, "CoinsCount", "0", 48, {170, 70}, {30, 0}, {0.5f, 0.5f}, Color::Hex(0xB8741A));
  Object* x2 = kit::MakeNode(*won, "X2", {70, 44}, {12, 12}, {1, 1});
  kit::Rect(*x2).pivot = {1, 1};
  x2->AddComponent<pk::Image>()->Panel(Color::Hex(0xF2677A), 22).raycastTarget = false;
  Label(*x2, "Text", "x2", 26, {60, 36}, {0, 0}, {0.5f, 0.5f}, Color::White());
  // The x2 badge hangs over the pill's top right corner and starts hidden; the window keeps it in
  // x2Button.
  x2->SetActive(false);
  window->x2Button = x2;

  // The lower row has two layouts at the same height. The ad button covers x -220 to 30 and the
  // small restart button 84 to 176, so those two fit side by side. The wide restart button covers
  // -140 to 140 and overlaps both, so it must be shown only in their place.
  SuperButton* ads = kit::MakeButton(*panel, "AdsButton", "", style::kGreen, {250, 92}, {-95, 170}, {0.5f, 0});
  kit::Rect(ads->object()).pivot = {0.5f, 0.5f};
  Object& adsFace = *ads->object().FindChild("Face");
  kit::MakeIcon(adsFace, "Play", pk::IconType::Play, {40, 40}, {34, 0}, {0, 0.5f});
  window->doubleText = Label(adsFace, "DoubleText", "+0", 30, {150, 40}, {20, 10}, {0.5f, 0.5f}, Color::White());
  Label(adsFace, "Hint", "за видео", 18, {150, 24}, {20, -20}, {0.5f, 0.5f}, Color(1, 1, 1, 0.85f));
  ads->onClick.AddListener([window] { window->_ShowAdsForCoins_(); });
  window->adsButton = &ads->object();

  SuperButton* restart = kit::MakeIconButton(*panel, "RestartBtn", pk::IconType::Play, style::kBlue, 92, {130, 170}, {0.5f, 0});
  kit::Rect(restart->object()).pivot = {0.5f, 0.5f};
  restart->onClick.AddListener([window] { window->Restart(); });
  window->restartBtn = &restart->object();
  // Same action as the small restart button; only its place and size differ.
  SuperButton* middle = kit::MakeButton(*panel, "RestartMiddleBtn", "Ещё раз", style::kBlue, {280, 92}, {0, 170}, {0.5f, 0},
                                        pk::IconType::Play);
  kit::Rect(middle->object()).pivot = {0.5f, 0.5f};
  middle->onClick.AddListener([window] { window->Restart(); });
  window->restartMiddleBtn = &middle->object();

  SuperButton* back = kit::MakeButton(*panel, "BackButton", "В комнату", style::kWhite, {240, 72}, {0, 62}, {0.5f, 0},
                                      pk::IconType::Home);
  kit::Rect(back->object()).pivot = {0.5f, 0.5f};
  back->onClick.AddListener([window] { window->_BackToGameplay_(); });
  return window;
}

// Call it once the canvas, the HUD and the action objects are in parts. Without the Smile action's
// object or a canvas it returns before creating or registering anything, and the room simply has
// no minigames.
void BuildRoomMinigames(RoomParts& parts) {
  pk::World& world = parts.world;
  Object* smile = parts.actionObjects[static_cast<size_t>(ActionType::Smile)];
  if (!smile || !parts.canvas) return;
  const Sounds sounds = LoadGameSounds(world);
  RegisterGamesScriptCalls();

  auto* pages = smile->AddComponent<GamePage>();
  MainController* room = parts.room;
  // The controller is found when the function is called, not stored, so the pages can outlive it:
  // with none present the request is dropped.
  pages->setActiveAction = [](ActionType a) {
    if (MainController* mc = MainController::Instance.Get()) mc->SetActiveAction(a, false);
  };
  pages->smileAction = smile;
  pages->gamesButtons = parts.hud.gamesButtons;
  pages->gameplayButtons = parts.hud.gameplayButtons;
  // Has no parent, so its place is the holder's own position, (0, -1, 0), whatever the Smile
  // object's transform is.
  Object* bearPos = Node(world, "BearPos", nullptr, room_layout::kHolderPosition);
  pages->BearPos = bearPos;

  BuildBoxes(parts, smile, sounds);

  // The pages' own controls sit over the gameplay screen, under the dialogs.
  Object* ui = kit::MakeFill(*parts.canvas, "GamePagesUI");
  // The pages hang under the Smile object, shifted by kPagesY. The page cameras use the same
  // constant for their height, so moving the pages means changing that constant and not just this
  // line.
  Object* root = Node(world, "GamePages", smile, {0, MiniGames::kPagesY, 0});
  std::vector<Object*> changeButtons;
  std::vector<pk::Handle<Object>> bottom;  // the pages' controls near the bottom edge
  // Must come before the page loop, which reads changeButtons to give each page its changers.
  BuildGamesButtons(parts, pages, changeButtons);
  // Names, tunes, the z table and the switch below are all indexed by page number and have to be
  // reordered together.
  const char* names[GamePage::kPageCount] = {"AppleAim", "CatchBrumka", "Space", "Snake"};
  const char* kTunes[GamePage::kPageCount] = {"game_apple", "game_catch", "game_space", "game_snake"};
  for (int i = 0; i < GamePage::kPageCount; ++i) {
    Object* page = Node(world, names[i], root);
    // Inactive from the start, so none of the games is showing until GamePage picks one.
    page->SetActive(false);
    auto* camera = page->AddComponent<PageCamera>();
    // A step further back for the space game, so its outer lanes fit a narrow portrait screen;
    // the field of the snake game needs more room still.
    const float z[GamePage::kPageCount] = {-10, -10, -11.2f, -13};
    camera->cameraPosition = {0, MiniGames::kPagesY, z[i]};
    std::vector<pk::Handle<Object>> controls;
    switch (i) {
      case 0: BuildAppleAim(world, page, *ui, sounds, controls, bottom); break;
      case 1: BuildCatchBrumka(world, page, *ui, sounds, controls); break;
      case 2: BuildSpace(world, page, *ui, sounds, controls, bottom); break;
      case 3: BuildSnake(world, page, *ui, sounds); break;
    }
    // The list is filled by the builder in the switch, so this has to follow it. It is local to
    // one pass of the loop, so a page gets only its own controls.
    page->AddComponent<ShowWithPage>()->controls = controls;
    page->AddComponent<PageMusic>()->tune = LoadMusic(world, std::string("music/") + kTunes[i]);
    for (Object* b : changeButtons) page->AddComponent<GameButtonChanger>()->changeGameButton = b;
    // Pushed in loop order, which makes the position in gamesPages equal to the index the menu
    // buttons pass to _ChooseGame_.
    pages->gamesPages.push_back(page);
  }

  // Like the room's bottom bar, the pages' bottom controls move up over the banner while it shows.
  struct Placed {
    pk::Handle<Object> o;
    float y;
  };
  // Resting heights are recorded before any lift is applied. Each update then sets rest plus
  // banner height instead of adding to the current y: a control resting at 240 goes to 290 for a
  // banner of 50 and returns to 240 when it hides, however often the event fires.
  std::vector<Placed> placed;
  for (auto& h : bottom) placed.push_back({h, h.Get()->localPosition.y});
  // Captures the list by value because the handler runs long after this function's locals are
  // gone. The handles are checked on each run, so a control destroyed in the meantime is skipped.
  auto keepClear = [placed] {
    const AdsManager* ads = AdsManager::Instance.Get();
    const float lift = ads ? ads->BannerHeight() : 0.0f;
    for (const Placed& p : placed)
      if (Object* o = p.o.Get()) o->localPosition.y = p.y + lift;
  };
  AdsManager::bannerChanged.Subscribe(pages, keepClear);
  // Run once by hand as well, as a banner may already be showing and its next change could be far
  // off.
  keepClear();

  BuildWindowGames(parts, pages);
  BuildWindowGameOver(*parts.canvas);

  // A game's coins reach the room's counter.
  if (room) MiniGames::coinsChanged.Subscribe(room, &MainController::UpdateCoinsCount);
}

}  // namespace pufkin
