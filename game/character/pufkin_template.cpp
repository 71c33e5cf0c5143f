/*
 * Builds the whole bear in code under one root object: bones, meshes, face, dirt, touch targets,
 * rag-doll bodies and the components that run him. BuildPufkin creates the bones first and records
 * them in PufkinParts, which the later steps read to find arms, legs and the lists they extend.
 * Builder makes the objects and registers their renderers, while small helpers bend flat face
 * pieces onto the skull or muzzle. Expressions and eye states are sets of ready-made objects that
 * are switched on and off, so nothing is rebuilt when his face changes. SetPufkinQuality later
 * walks the finished tree and changes its toon materials.
 */
#include "game/character/pufkin_template.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/clip_player.h"
#include "engine/core/world.h"
#include "engine/physics/character_joint.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/soft_occluder.h"
#include "engine/render/sprite_renderer.h"
#include "game/character/blob_shadow.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_animations.h"
#include "game/character/pufkin_clothes.h"
#include "game/character/pufkin_controller.h"
#include "game/character/pufkin_face.h"
#include "game/character/pufkin_parts.h"
#include "game/character/pufkin_ragdoll.h"
#include "game/character/pufkin_shapes.h"
#include "game/character/pufkin_slaps.h"
#include "game/character/touch_zone.h"
#include "game/character/voice_lines.h"
#include "game/sound/sound_assets.h"

namespace pufkin {

using pk::Color;
using pk::MaterialPtr;
using pk::MeshPtr;
using pk::Object;
using pk::Quat;
using pk::Vec2;
using pk::Vec3;
using namespace palette;
namespace sh = shapes;

namespace {

// Head space: the head bone sits at the neck; the face features are baked in this space.
const sh::Surface kHeadSurface{{0, 0.5f, 0}, {0.62f, 0.56f, 0.56f}};
// The muzzle stands out from the skull: its front is at z = -0.42 - 0.2 = -0.62, the skull's at
// -0.56. The visible ellipsoids are built from these same two surfaces, so changing one here moves
// the mesh and the features bent onto it together.
const sh::Surface kMuzzleSurface{{0, 0.3f, -0.42f}, {0.29f, 0.21f, 0.2f}};
constexpr float kLineWidth = 0.03f;  // thickness of brows and mouth lines

// Without an outline the width stays set and only the multiplier goes to 0. The caller gets the
// material back and may override any value afterwards, as Feature() and the nose do.
MaterialPtr Toon(Color c, bool outline = true) {
  auto m = pk::Material::Toon(c);
  m->SetColor("_ShadeColor", Color(0.74f, 0.6f, 0.62f));
  m->SetColor("_RimColor", Color(1, 0.92f, 0.8f, 0.3f));
  m->SetColor("_OutlineColor", Color::Hex(0x4A2A18));
  m->SetFloat("_OutlineWidth", 0.018f);
  m->SetFloat("_Fur", 1);  // plush: fibres, light wrapping round, soft shade where parts meet
  if (!outline) m->SetFloat("_OutlineMultiplier", 0);
  return m;
}

// Starts from Toon() and overrides what makes fur look like fur. The rim is turned off by its
// alpha of 0, so a caller can bring it back with a colour of higher alpha, as the heart eyes do.
MaterialPtr Feature(Color c) {
  auto m = Toon(c, false);
  m->SetColor("_ShadeColor", Color(0.85f, 0.8f, 0.8f));
  m->SetColor("_RimColor", Color(1, 1, 1, 0));
  m->SetFloat("_Fur", 0);  // stitched-on felt: flat and clean
  return m;
}

// Shared by the building steps so that every mesh made through Part() lands in
// parts->bodyRenderers. Node() registers nothing, so a renderer added to a bare node has to be
// pushed by hand if it belongs in that list, as the talking mouth does.
struct Builder {
  pk::World& world;
  PufkinParts* parts;

  // Position, rotation (in degrees) and scale are relative to the parent, so a bone's children
  // move along with it.
  Object* Node(const char* name, Object* parent, Vec3 pos, Vec3 euler = {}, Vec3 scale = Vec3::One()) {
    Object* o = world.CreateObject(name, parent);
    o->localPosition = pos;
    o->localRotation = Quat::Euler(euler);
    o->localScale = scale;
    return o;
  }
  pk::MeshRenderer* Part(const char* name, Object* parent, MeshPtr mesh, MaterialPtr mat, Vec3 pos = {},
                         Vec3 euler = {}, Vec3 scale = Vec3::One()) {
    Object* o = Node(name, parent, pos, euler, scale);
    auto* r = o->AddComponent<pk::MeshRenderer>(std::move(mesh), std::move(mat));
    parts->bodyRenderers.push_back(r);
    return r;
  }
};

// Bends the given mesh in place and returns the same pointer, so pass a mesh that nothing else
// uses. The point `at` is in head space. Lifts are negative because he faces -z: the more negative
// the lift, the further in front the layer lies.
MeshPtr OnHead(MeshPtr m, Vec2 at, float lift) {
  sh::Conform(*m, kHeadSurface, {at.x, at.y, lift});
  return m;
}
MeshPtr OnMuzzle(MeshPtr m, Vec2 at, float lift) {
  sh::Conform(*m, kMuzzleSurface, {at.x, at.y, lift});
  return m;
}
MeshPtr Line(const std::vector<Vec2>& pts, float thickness = kLineWidth) { return sh::PolyTube(pts, thickness, 8); }
// Angles are in degrees with 270 at the bottom of the circle and 90 at the top, so smiles use a
// range round 270 and frowns a range round 90.
std::vector<Vec2> Arc(Vec2 c, float r, float a0, float a1, int n = 14) { return sh::ArcPoints(c, {r, r}, a0, a1, n); }
// Stops one step short of the full turn, so the first point is not repeated at the end of a filled
// outline: with n = 36 the last angle is 360 - 10 = 350.
std::vector<Vec2> Ellipse(float rx, float ry, int n = 36) { return sh::ArcPoints({0, 0}, {rx, ry}, 0, 360 - 360.0f / n, n); }

// Both brows, mirrored: `right` is the brow over his left eye (screen right), as points.
void Brows(Builder& b, Object* parent, const std::vector<Vec2>& right, float thickness, const MaterialPtr& mat,
           float lift = -0.012f) {
  // Negating x mirrors the brow, and walking the list backwards keeps the points running from low
  // x to high x: 0.15, 0.24, 0.33 becomes -0.33, -0.24, -0.15.
  std::vector<Vec2> left;
  for (auto it = right.rbegin(); it != right.rend(); ++it) left.push_back({-it->x, it->y});
  b.Part("BrowL", parent, OnHead(Line(right, thickness), {0, 0}, lift), mat);
  b.Part("BrowR", parent, OnHead(Line(left, thickness), {0, 0}, lift), mat);
}

void Blush(Builder& b, Object* parent, const MaterialPtr& mat) {
  for (float side : {1.0f, -1.0f})
    b.Part(side > 0 ? "BlushL" : "BlushR", parent, OnHead(sh::Lens(0.085f, 0.048f, 0.008f), {side * 0.37f, 0.37f}, -0.004f),
           mat);
}

// A filled open mouth on the muzzle with a tongue in its lower part.
void OpenMouth(Builder& b, Object* parent, const std::vector<Vec2>& outline, Vec2 at, Vec2 tongueAt, Vec2 tongueR,
               const MaterialPtr& mouth, const MaterialPtr& tongue) {
  b.Part("Mouth", parent, OnMuzzle(sh::FilledOutline(outline, 0.006f), at, -0.006f), mouth);
  // A zero tongue radius means no tongue, which is how the small "o" of Wow is made. The tongue's
  // larger lift puts it in front of the mouth filling.
  if (tongueR.x > 0) b.Part("Tongue", parent, OnMuzzle(sh::Lens(tongueR.x, tongueR.y, 0.01f), tongueAt, -0.012f), tongue);
}

// Makes one object per expression and hands them to the controller in the same order. Each holds
// its own complete set of mouth and brows where it has any, so showing one means hiding the
// others.
void BuildExpressions(Builder& b, Object* face, EmotionController& emo) {
  auto line = Feature(palette::kLine);
  auto mouth = Feature(kMouth);
  auto tongue = Feature(kTongue);
  auto blush = Feature(kBlush);
  auto tear = pk::Material::Unlit(kTear);
  const std::vector<Vec2> philtrum{{0, 0.335f}, {0, 0.262f}};
  const std::vector<Vec2> calmBrow{{0.15f, 0.82f}, {0.24f, 0.845f}, {0.33f, 0.825f}};
  const std::vector<Vec2> highBrow{{0.15f, 0.87f}, {0.24f, 0.905f}, {0.33f, 0.88f}};

  // The order must match EmotionType, because at() below turns the enum value straight into an
  // index, and emoObjects is filled in this order too. Inserting a name in the middle would put
  // the pieces on the wrong expression.
  const char* names[] = {"None", "Smile1", "Smile2", "Smile3", "NoEmo1", "NoEmo2",
                         "Sad",  "Wow",    "Talking", "Wow2",  "Angry"};
  std::vector<Object*> objs;
  for (const char* n : names) {
    Object* o = b.Node(n, face, {});
    o->SetActive(false);
    objs.push_back(o);
    emo.emoObjects.push_back(o);
  }
  auto at = [&](EmotionType t) { return objs[static_cast<size_t>(t)]; };

  // None: a small calm mouth.
  b.Part("Mouth", at(EmotionType::None), OnMuzzle(Line(Arc({0, 0.33f}, 0.1f, 250, 290, 8)), {0, 0}, -0.008f), line);
  b.Part("Philtrum", at(EmotionType::None), OnMuzzle(Line(philtrum), {0, 0}, -0.008f), line);
  // Smile1: the bear's "w" smile under the nose.
  {
    Object* o = at(EmotionType::Smile1);
    // Two lower half-circles side by side make the "w". The left one ends at x = -0.048 + 0.048 *
    // cos(355), almost 0, where the right one begins, so the joined points form one line that
    // meets the foot of the philtrum.
    auto w = Arc({-0.048f, 0.262f}, 0.048f, 185, 355);
    auto w2 = Arc({0.048f, 0.262f}, 0.048f, 185, 355);
    w.insert(w.end(), w2.begin(), w2.end());
    b.Part("Mouth", o, OnMuzzle(Line(w), {0, 0}, -0.008f), line);
    b.Part("Philtrum", o, OnMuzzle(Line(philtrum), {0, 0}, -0.008f), line);
    Brows(b, o, calmBrow, 0.026f, line);
  }
  // Smile2: an open happy smile.
  {
    Object* o = at(EmotionType::Smile2);
    OpenMouth(b, o, sh::SmileOutline(0.2f, 0.1f, 0.012f), {0, 0.258f}, {0, 0.19f}, {0.052f, 0.03f}, mouth, tongue);
    b.Part("Philtrum", o, OnMuzzle(Line(philtrum), {0, 0}, -0.008f), line);
    Brows(b, o, calmBrow, 0.026f, line);
  }
  // Smile3: a big laugh with rosy cheeks and lifted brows.
  {
    Object* o = at(EmotionType::Smile3);
    OpenMouth(b, o, sh::SmileOutline(0.26f, 0.14f, 0.02f), {0, 0.262f}, {0, 0.165f}, {0.07f, 0.04f}, mouth, tongue);
    Blush(b, o, blush);
    Brows(b, o, {{0.14f, 0.85f}, {0.24f, 0.9f}, {0.34f, 0.86f}}, 0.028f, line);
  }
  // NoEmo1: a flat, unimpressed line.
  {
    Object* o = at(EmotionType::NoEmo1);
    b.Part("Mouth", o, OnMuzzle(Line({{-0.085f, 0.235f}, {0.085f, 0.235f}}), {0, 0}, -0.008f), line);
    Brows(b, o, {{0.15f, 0.815f}, {0.33f, 0.815f}}, 0.03f, line);
  }
  // NoEmo2: a doubtful wavy mouth, one brow up.
  {
    Object* o = at(EmotionType::NoEmo2);
    std::vector<Vec2> wave;
    // Seventeen points from x = -0.09 to 0.09. The sine's angle runs from -2 pi to 2 pi, which
    // gives two full waves of 0.016 up and down round y = 0.232.
    for (int i = 0; i <= 16; ++i) {
      float x = -0.09f + 0.18f * static_cast<float>(i) / 16;
      wave.push_back({x, 0.232f + 0.016f * std::sin(x / 0.09f * 2 * pk::kPi)});
    }
    b.Part("Mouth", o, OnMuzzle(Line(wave), {0, 0}, -0.008f), line);
    // Brows() would mirror one brow onto the other side, so this uneven pair is laid out by hand.
    // As there, BrowL is the one at positive x.
    b.Part("BrowL", o, OnHead(Line({{0.15f, 0.86f}, {0.24f, 0.9f}, {0.33f, 0.87f}}, 0.028f), {0, 0}, -0.012f), line);
    b.Part("BrowR", o, OnHead(Line({{-0.33f, 0.81f}, {-0.15f, 0.81f}}, 0.028f), {0, 0}, -0.012f), line);
  }
  // Sad: a frown, worried brows and a tear.
  {
    Object* o = at(EmotionType::Sad);
    // The top part of a circle: the middle of the mouth reaches y = 0.17 + 0.085 = 0.255 while the
    // corners stay near 0.219, so they droop.
    b.Part("Mouth", o, OnMuzzle(Line(Arc({0, 0.17f}, 0.085f, 35, 145)), {0, 0}, -0.008f), line);
    Brows(b, o, {{0.13f, 0.86f}, {0.23f, 0.835f}, {0.33f, 0.79f}}, 0.028f, line);
    std::vector<Vec2> drop;
    for (int i = 0; i < 24; ++i) {
      float a = 2 * pk::kPi * static_cast<float>(i) / 24;
      // Narrows the drop only where sin(a) is above 0, which gives a round bottom and a pointed
      // top. At 315 degrees x is about 0.021, at 45 degrees only about 0.007, and at 90 degrees it
      // is 0, at y = 0.04.
      float r = 0.03f * (1 - 0.55f * std::sin(a) * (std::sin(a) > 0 ? 1.0f : 0.0f));
      drop.push_back({std::cos(a) * r * (1 - 0.6f * std::max(0.0f, std::sin(a))), std::sin(a) * 0.05f - 0.01f});
    }
    b.Part("Tear", o, OnHead(sh::FilledOutline(drop, 0.012f), {0.3f, 0.44f}, -0.015f), tear);
  }
  // Wow: a little round "o" and raised brows.
  {
    Object* o = at(EmotionType::Wow);
    OpenMouth(b, o, Ellipse(0.038f, 0.042f), {0, 0.215f}, {}, {}, mouth, tongue);
    // Slightly larger than the mouth filling (0.042 by 0.046 against 0.038 by 0.042) so that it
    // frames the edge. It runs the full 360 degrees, unlike Ellipse(), because a line has to
    // return to its start to look closed.
    b.Part("Rim", o, OnMuzzle(Line(sh::ArcPoints({0, 0.215f}, {0.042f, 0.046f}, 0, 360, 28), 0.018f), {0, 0}, -0.01f), line);
    Brows(b, o, highBrow, 0.026f, line);
  }
  // Talking: a medium open mouth.
  {
    Object* o = at(EmotionType::Talking);
    OpenMouth(b, o, Ellipse(0.07f, 0.05f), {0, 0.22f}, {0, 0.195f}, {0.04f, 0.022f}, mouth, tongue);
    Brows(b, o, calmBrow, 0.026f, line);
  }
  // Wow2: a big amazed "O", brows way up, cheeks glowing.
  {
    Object* o = at(EmotionType::Wow2);
    OpenMouth(b, o, Ellipse(0.075f, 0.092f), {0, 0.2f}, {0, 0.14f}, {0.04f, 0.022f}, mouth, tongue);
    Blush(b, o, blush);
    Brows(b, o, {{0.15f, 0.9f}, {0.24f, 0.94f}, {0.33f, 0.91f}}, 0.026f, line);
  }
  // Angry: a tight frown and brows pulled down to the middle.
  {
    Object* o = at(EmotionType::Angry);
    b.Part("Mouth", o, OnMuzzle(Line(Arc({0, 0.19f}, 0.075f, 40, 140)), {0, 0}, -0.008f), line);
    // The larger lift matters when the angry eyes show as well: their fur lids reach up to y = 0.8
    // at lift -0.03, and these low brows would sink behind them at the usual -0.012.
    Brows(b, o, {{0.12f, 0.745f}, {0.34f, 0.83f}}, 0.045f, line, -0.03f);
    auto red = Feature(Color::Hex(0xF06A6A));
    Blush(b, o, red);
  }
}

// Fills the controller with four eye states, of which only the first starts visible, and returns
// the renderer of the blinking eyes. BuildPufkin passes that renderer on to PufkinFace.
pk::MeshRenderer* BuildEyes(Builder& b, Object* face, EyesController& eyes) {
  Object* container = b.Node("Eyes", face, {});
  auto* anim = container->AddComponent<pk::Animator>(EyesAnimatorController());
  eyes.anim = anim;
  const char* names[] = {"Simple", "Lock", "Emo1", "Angry"};
  std::vector<Object*> objs;
  for (const char* n : names) {
    Object* o = b.Node(n, container, {});
    // Compares pointers, not text. That works because n is taken from this very array, so it
    // equals names[0] only on the first pass.
    o->SetActive(n == names[0]);
    objs.push_back(o);
    eyes.eyessObjects.push_back(o);
  }
  const float ex = 0.24f, ey = 0.6f;
  auto eyeTex = sh::EyeTexture();
  // Each call makes a new material round the shared texture, so moving the texture offset on one
  // eye material leaves the others where they are.
  auto eyeMat = [&] {
    auto m = pk::Material::Unlit(Color::White(), eyeTex);
    m->transparent = true;
    m->renderQueue = 1;
    m->SetMainTextureOffset(PufkinFace::kEyesOpenOffset);
    return m;
  };

  // Simple: the blinking eyes. Part 0 is a soft lid-coloured socket, part 1 the eye texture.
  pk::MeshRenderer* blink;
  {
    auto mesh = std::make_shared<pk::Mesh>();
    for (float side : {1.0f, -1.0f}) mesh->Append(*OnHead(sh::Lens(0.133f, 0.158f, 0.006f), {side * ex, ey}, -0.003f));
    // Only the first eye opens a new mesh part; the second joins it. Both sockets therefore share
    // part 0 and both eyes part 1, and one material change moves the two eyes together.
    bool first = true;
    for (float side : {1.0f, -1.0f}) {
      mesh->Append(*OnHead(sh::Lens(0.122f, 0.147f, 0.03f, sh::kEyeUv), {side * ex, ey}, -0.008f), pk::Mat4::Identity(),
                   first);
      first = false;
    }
    // The socket is his own fur, so a closed eye reads as a lid, not a dark ring.
    auto lid = Toon(kFur, false);
    lid->SetColor("_RimColor", Color(1, 0.92f, 0.8f, 0.08f));  // no bright ring round the lid
    blink = b.Part("EyesMesh", objs[0], mesh, lid);
    blink->SetMaterial(PufkinFace::kEyeMaterial, eyeMat());
  }
  auto line = Feature(palette::kLine);
  // Lock: happily squeezed shut.
  for (float side : {1.0f, -1.0f})
    b.Part(side > 0 ? "LidL" : "LidR", objs[1], OnHead(Line(Arc({side * ex, ey - 0.06f}, 0.085f, 25, 155), 0.036f), {0, 0}, -0.01f),
           line);
  // Emo1: heart eyes.
  {
    auto heart = Feature(kHeart);
    heart->SetColor("_RimColor", Color(1, 1, 1, 0.25f));
    auto shine = pk::Material::Unlit(Color::White());
    for (float side : {1.0f, -1.0f}) {
      b.Part(side > 0 ? "HeartL" : "HeartR", objs[2], OnHead(sh::FilledOutline(sh::HeartOutline(0.14f), 0.025f), {side * ex, ey - 0.01f}, -0.01f),
             heart);
      // The shine is shifted by -0.045 on both sides, not mirrored, so the light seems to come
      // from one direction. Its lift of -0.04 keeps it in front of the heart, which is 0.025 deep
      // and starts at -0.01.
      b.Part(side > 0 ? "ShineL" : "ShineR", objs[2], OnHead(sh::Lens(0.022f, 0.018f, 0.004f), {side * ex - 0.045f, ey + 0.04f}, -0.04f),
             shine);
    }
  }
  // Angry: narrowed eyes under heavy lids slanting down to the middle.
  {
    auto lid = Toon(kFur, false);
    for (float side : {1.0f, -1.0f}) {
      auto m = sh::Lens(0.118f, 0.13f, 0.03f, sh::kEyeUv);
      b.Part(side > 0 ? "EyeL" : "EyeR", objs[3], OnHead(m, {side * ex, ey - 0.015f}, -0.008f), eyeMat());
      // The lid: fur above a line from low at the nose side to high at the outer side.
      const float innerY = ey + 0.03f, outerY = ey + 0.11f;
      // The outline follows the slanted lower edge from the nose side outwards, then closes over
      // two upper corners. For the eye at positive x the edge goes from (0.08, 0.63) through
      // (0.24, 0.67) to (0.40, 0.71), and the corners are at y = 0.8.
      std::vector<Vec2> cover;
      for (int i = 0; i <= 8; ++i) {
        float u = static_cast<float>(i) / 8;
        cover.push_back({side * (ex - 0.16f + 0.32f * u), innerY + (outerY - innerY) * u});
      }
      cover.push_back({side * (ex + 0.16f), ey + 0.2f});
      cover.push_back({side * (ex - 0.16f), ey + 0.2f});
      // Mirroring x turns the outline's winding round. Reversing the points restores it, so both
      // lids face the same way.
      if (side < 0) std::reverse(cover.begin(), cover.end());
      // The points are already in head space, so the patch is bent with a zero offset, unlike the
      // pieces that are modelled round their own centre and then placed.
      auto patch = sh::FilledOutline(cover, 0.0f);
      sh::Conform(*patch, kHeadSurface, {0, 0, -0.03f}, true);
      b.Part(side > 0 ? "LidL" : "LidR", objs[3], patch, lid);
      // Traces the lid's slanted edge a little inside its ends. The lift of -0.034 puts it just
      // ahead of the fur patch at -0.03.
      b.Part(side > 0 ? "LidLineL" : "LidLineR", objs[3],
             OnHead(Line({{side * (ex - 0.14f), innerY + 0.005f}, {side * (ex + 0.14f), outerY - 0.01f}}, 0.034f), {0, 0}, -0.034f),
             line);
    }
  }
  return blink;
}

// The spot starts with alpha 0, so it stays invisible until its alpha is raised. It is a sprite
// and does not go into bodyRenderers.
pk::SpriteRenderer* Dirt(Builder& b, const char* name, Object* parent, Vec3 pos, float size, uint32_t seed) {
  Object* o = b.Node(name, parent, pos);
  pk::Sprite s;
  s.texture = sh::DirtTexture(seed);
  auto* r = o->AddComponent<pk::SpriteRenderer>(s);
  r->size = {size, size * 0.9f};
  r->color = Color::White().WithAlpha(0);
  r->sortingOrder = 5;
  return r;
}

// Leaves the part passive: the shape is off before the body is added, and the kinematic body
// follows the animated bone. The body is returned so that joints can be tied to it.
pk::RigidBody* RagdollPart(Object* o, pk::Collider* shape, float mass) {
  shape->SetEnabled(false);
  auto* body = o->AddComponent<pk::RigidBody>();
  body->mass = mass;
  body->isKinematic = true;
  return body;
}

// One swing value goes to both swing axes, so the limb may lean equally far in either. Call it
// after RagdollPart(), which gives the object the body that the joint holds.
void Joint(Object* o, pk::RigidBody* to, float swing, float twist) {
  auto* j = o->AddComponent<pk::CharacterJoint>();
  j->connectedBody = to;
  j->swingLimit1 = swing;
  j->swingLimit2 = swing;
  j->twistLimit = twist;
}

// T must be a component with a center, given in the object's own space. The typed pointer lets the
// caller set the sizes that differ between shapes.
template <class T>
T* Shape(Object* o, Vec3 center) {
  auto* c = o->AddComponent<T>();
  c->center = center;
  return c;
}

}  // namespace

// Expects a root without these components, as it adds them without looking for existing ones. The
// order counts: PufkinParts must exist before Builder registers renderers, and the limbs must be
// recorded before the occluders, dirt, rag-doll and clothes use them.
void BuildPufkin(Object& root) {
  pk::World& world = root.world();
  auto* parts = root.AddComponent<PufkinParts>();
  Builder b{world, parts};

  auto fur = Toon(kFur);
  auto cream = Toon(kCream);
  auto innerEar = Toon(kInnerEar, false);
  auto nose = Toon(kNose);
  nose->SetColor("_RimColor", Color(1, 1, 1, 0.5f));

  // --- bones and body
  Object* hips = b.Node("Hips", &root, {0, kHipsHeight, 0});
  Object* torso = b.Node("Torso", hips, {0, 0.05f, 0});
  b.Part("Body", torso, pk::Mesh::Ellipsoid({0.46f, 0.54f, 0.42f}), fur, {0, 0.3f, 0});
  b.Part("Belly", torso, pk::Mesh::Ellipsoid({0.33f, 0.38f, 0.2f}), cream, {0, 0.25f, -0.285f});
  Object* head = b.Node("Head", torso, {0, 0.75f, 0});
  b.Part("Skull", head, pk::Mesh::Ellipsoid(kHeadSurface.radii), fur, kHeadSurface.center);
  b.Part("Muzzle", head, pk::Mesh::Ellipsoid(kMuzzleSurface.radii), cream, kMuzzleSurface.center);
  b.Part("Nose", head, pk::Mesh::Ellipsoid({0.1f, 0.07f, 0.065f}), nose, {0, 0.405f, -0.61f});
  b.Part("NoseShine", head, pk::Mesh::Ellipsoid({0.028f, 0.016f, 0.01f}), pk::Material::Unlit(Color::Hex(0xFFF2E6)),
         {-0.03f, 0.44f, -0.668f}, {-30, 0, 0});
  for (float side : {1.0f, -1.0f}) {
    // The opposite roll on each side tips the tops of both ears outwards.
    Object* ear = b.Node(side > 0 ? "EarL" : "EarR", head, {side * 0.43f, 0.93f, 0.06f}, {0, 0, -side * 15});
    b.Part("Ear", ear, pk::Mesh::Ellipsoid({0.19f, 0.19f, 0.11f}), fur);
    b.Part("Inner", ear, pk::Mesh::Ellipsoid({0.11f, 0.11f, 0.05f}), innerEar, {0, -0.01f, -0.075f});
  }
  Object* hatSlot = b.Node("HatSlot", head, {0, 1.04f, 0});
  (void)hatSlot;
  Object* face = b.Node("Face", head, {});

  for (float side : {1.0f, -1.0f}) {
    // Positive x is his left, stored in slot 0 of the limb arrays, and his right is slot 1. Later
    // steps rely on this; the leg dirt, for one, goes on legs[1], the right leg.
    bool left = side > 0;
    Object* arm = b.Node(left ? "ArmL" : "ArmR", torso, {side * 0.4f, 0.62f, 0}, {0, 0, side * kArmRestZ});
    b.Part("Arm", arm, pk::Mesh::Capsule(0.15f, 0.64f), fur, {0, -0.25f, 0});
    Object* hand = b.Node(left ? "HandL" : "HandR", arm, {0, -0.52f, 0});
    b.Part("Paw", hand, pk::Mesh::Sphere(0.165f), fur);
    b.Part("Pad", hand, sh::Lens(0.085f, 0.075f, 0.02f), cream, {0, -0.03f, -0.15f}, {-15, 0, 0});
    parts->arms[left ? 0 : 1] = arm;
    parts->hands[left ? 0 : 1] = hand;

    Object* leg = b.Node(left ? "LegL" : "LegR", hips, {side * 0.24f, -0.05f, 0});
    b.Part("Leg", leg, pk::Mesh::Capsule(0.19f, 0.56f), fur, {0, -0.2f, 0});
    Object* foot = b.Node(left ? "FootL" : "FootR", leg, {0, -0.47f, -0.06f});
    b.Part("Foot", foot, pk::Mesh::Ellipsoid({0.2f, 0.115f, 0.27f}), fur, {0, 0, -0.06f});
    b.Part("Sole", foot, sh::Lens(0.1f, 0.075f, 0.02f), cream, {0, 0.005f, -0.325f}, {-8, 0, 0});
    parts->legs[left ? 0 : 1] = leg;
    parts->feet[left ? 0 : 1] = foot;
  }
  Object* tail = b.Node("Tail", hips, {0, 0.08f, 0.42f});
  b.Part("Tuft", tail, pk::Mesh::Sphere(0.13f), fur);
  // The round masses that shade their neighbours: under the chin, beside the arms, at the hips.
  auto occluder = [](Object* o, Vec3 center, float radius) {
    auto* c = o->AddComponent<pk::SoftOccluder>();
    c->center = center;
    c->radius = radius;
  };
  // The spheres only roughly follow the meshes: 0.44 stands for a torso of 0.46 by 0.54 by 0.42.
  // Their centres are local to the bones, so the shading moves with the pose.
  occluder(torso, {0, 0.3f, 0}, 0.44f);
  occluder(head, kHeadSurface.center, 0.55f);
  occluder(parts->legs[0].Get(), {0, -0.2f, 0}, 0.19f);
  occluder(parts->legs[1].Get(), {0, -0.2f, 0}, 0.19f);
  AddBlobShadow(root, *hips, kHipsHeight);

  parts->hips = hips;
  parts->torso = torso;
  parts->head = head;
  parts->face = face;
  parts->tail = tail;

  // --- the face
  auto* emo = face->AddComponent<EmotionController>();
  BuildExpressions(b, face, *emo);
  // Has to follow BuildExpressions(), which fills the controller's list and leaves all the
  // expressions switched off.
  emo->SetEmotion(EmotionType::Smile2, 0);
  auto* eyes = face->AddComponent<EyesController>();
  pk::MeshRenderer* eyesMesh = BuildEyes(b, face, *eyes);
  parts->emotion = emo;
  parts->eyes = eyes;

  // The talking mouth: closed (scale 0) until the face's clip player opens it.
  Object* mouth = b.Node("TalkMouth", head, {0, 0.215f, -0.612f}, {-23, 0, 0}, Vec3::Zero());
  {
    auto mesh = std::make_shared<pk::Mesh>();
    mesh->Append(*sh::FilledOutline(Ellipse(0.068f, 0.058f), 0.006f));
    // The tongue becomes a second mesh part, so it takes material slot 1. It is lowered by 0.028
    // and brought forward by 0.002 to show against the mouth.
    mesh->Append(*sh::Lens(0.042f, 0.022f, 0.012f), pk::Mat4::TRS({0, -0.028f, -0.002f}, Quat::Identity(), Vec3::One()),
                 true);
    auto* r = mouth->AddComponent<pk::MeshRenderer>(mesh, Feature(kMouth));
    r->SetMaterial(1, Feature(kTongue));
    parts->bodyRenderers.push_back(r);
  }
  auto* player = mouth->AddComponent<pk::ClipPlayer>();
  player->clip = ShutUpClip();

  // --- dirt: belly first, then the cheek, then a leg
  parts->dirts.push_back(Dirt(b, "Dirt0", torso, {0.17f, 0.2f, -0.5f}, 0.32f, 1));
  parts->dirts.push_back(Dirt(b, "Dirt1", head, {-0.36f, 0.34f, -0.47f}, 0.22f, 2));
  parts->dirts.push_back(Dirt(b, "Dirt2", parts->legs[1].Get(), {0.02f, -0.24f, -0.205f}, 0.21f, 3));

  // --- slap targets (off until the room switches them on)
  auto* slaps = root.AddComponent<PufkinSlaps>();
  {
    Object* t = b.Node("HeadTrigger", head, {});
    auto* s = Shape<pk::SphereCollider>(t, kHeadSurface.center);
    s->radius = 0.58f;
    s->isTrigger = true;
    t->AddComponent<PunchTrigger>()->triggerType = 0;
    // Each target is switched off by itself, because PufkinSlaps::SetEnableTriggers() flips the
    // listed objects one by one. A target missing from the list would never be switched by it.
    t->SetActive(false);
    slaps->triggers.push_back(t);
    Object* st = b.Node("StomachTrigger", torso, {});
    auto* ss = Shape<pk::SphereCollider>(st, {0, 0.28f, -0.05f});
    ss->radius = 0.5f;
    ss->isTrigger = true;
    st->AddComponent<PunchTrigger>()->triggerType = 1;
    st->SetActive(false);
    slaps->triggers.push_back(st);
  }
  slaps->slapClipsHead = {LoadSound(world, "sounds/slap_head1"), LoadSound(world, "sounds/slap_head2")};
  slaps->slapClipsStomach = {LoadSound(world, "sounds/slap_belly1"), LoadSound(world, "sounds/slap_belly2")};
  // PlayRandom() picks by index from the whole list, so a sound that failed to load must not stay
  // in it as null. If none loaded, the list is empty and the slap is silent.
  std::erase(slaps->slapClipsHead, nullptr);
  std::erase(slaps->slapClipsStomach, nullptr);
  slaps->sukaClips = VoiceLines::Clips(world, "swear");

  // --- touch zones (the touch action shows them), in front of the slap targets
  {
    // The zones hang under the root, not under the bones, so they keep his rest pose while he
    // moves. The common parent lets one SetActive() show or hide them all.
    Object* zones = b.Node("TouchZones", &root, {});
    auto zone = [&](const char* name, TouchZoneType type, Vec3 at, float radius) {
      Object* z = b.Node(name, zones, at);
      auto* s = z->AddComponent<pk::SphereCollider>();
      s->radius = radius;
      s->isTrigger = true;
      z->AddComponent<TouchZone>()->zoneType = type;
    };
    // Adds up the bone offsets from hips to torso to head, because the zones need heights above
    // the root. Changing those offsets above means changing them here too.
    const float headY = kHipsHeight + 0.05f + 0.75f;
    zone("Puzo", TouchZoneType::Puzo, {0, 0.93f, -0.38f}, 0.3f);
    zone("Mouth", TouchZoneType::Mouth, {0, headY + 0.22f, -0.66f}, 0.1f);
    zone("Fap", TouchZoneType::Fap, {0, headY + 0.405f, -0.69f}, 0.085f);
    {
      // One box covers both eyes: half its width is 0.36, and the outer edge of an eye is at 0.24
      // + 0.122 = 0.362.
      Object* z = b.Node("Eye", zones, {0, headY + 0.6f, -0.55f});
      auto* s = z->AddComponent<pk::BoxCollider>();
      s->size = {0.72f, 0.3f, 0.2f};
      s->isTrigger = true;
      z->AddComponent<TouchZone>()->zoneType = TouchZoneType::Eye;
    }
    // Finds the resting hands from the shoulder: the hand is 0.52 down an arm turned outwards by
    // kArmRestZ. At an angle of 0 it would hang straight down at x = 0.4; a larger angle moves it
    // out by the sine and up as the cosine shrinks.
    const float sinA = std::sin(kArmRestZ * pk::kDeg2Rad), cosA = std::cos(kArmRestZ * pk::kDeg2Rad);
    const float shoulderY = kHipsHeight + 0.05f + 0.62f;
    zone("HandL", TouchZoneType::Hand, {0.4f + 0.52f * sinA, shoulderY - 0.52f * cosA, -0.05f}, 0.2f);
    zone("HandR", TouchZoneType::Hand, {-0.4f - 0.52f * sinA, shoulderY - 0.52f * cosA, -0.05f}, 0.2f);
    zone("FootL", TouchZoneType::Foot, {0.24f, 0.1f, -0.15f}, 0.22f);
    zone("FootR", TouchZoneType::Foot, {-0.24f, 0.1f, -0.15f}, 0.22f);
    zones->SetActive(false);
    parts->touchZones = zones;
  }

  // --- rag-doll parts: kinematic bodies with their shapes off while he is animated
  auto* ragdoll = root.AddComponent<PufkinRagdoll>();
  {
    auto* torsoShape = Shape<pk::CapsuleCollider>(torso, {0, 0.3f, 0});
    torsoShape->radius = 0.48f;
    torsoShape->height = 1.12f;
    // The torso's body comes first because the head, arms and legs are all jointed to it.
    pk::RigidBody* torsoBody = RagdollPart(torso, torsoShape, 3);
    auto* headShape = Shape<pk::SphereCollider>(head, kHeadSurface.center);
    headShape->radius = 0.58f;
    RagdollPart(head, headShape, 1.5f);
    Joint(head, torsoBody, 30, 20);
    ragdoll->ragdollElements = {torso, head};
    for (int i = 0; i < 2; ++i) {
      Object* arm = parts->arms[static_cast<size_t>(i)].Get();
      auto* armShape = Shape<pk::CapsuleCollider>(arm, {0, -0.28f, 0});
      armShape->radius = 0.16f;
      armShape->height = 0.72f;
      RagdollPart(arm, armShape, 0.5f);
      Joint(arm, torsoBody, 75, 30);
      Object* leg = parts->legs[static_cast<size_t>(i)].Get();
      auto* legShape = Shape<pk::CapsuleCollider>(leg, {0, -0.22f, 0});
      legShape->radius = 0.19f;
      legShape->height = 0.62f;
      RagdollPart(leg, legShape, 0.7f);
      // The legs are tied to the torso although their bones hang from the hips, since the hips get
      // no body of their own.
      Joint(leg, torsoBody, 50, 15);
      ragdoll->ragdollElements.push_back(arm);
      ragdoll->ragdollElements.push_back(leg);
    }
  }
  // The root's own body and capsule (the room and the doll scene remove them).
  {
    auto* body = root.AddComponent<pk::RigidBody>();
    body->isKinematic = true;
    body->mass = 5;
    // Centred at half of his height, so the capsule reaches from his feet at y = 0 to 2.6.
    auto* capsule = Shape<pk::CapsuleCollider>(&root, {0, 1.3f, 0});
    capsule->radius = 0.62f;
    capsule->height = 2.6f;
  }

  // --- the wardrobe: every product's pieces on the bones, hidden until applied
  BuildPufkinClothes(root, *parts);

  // --- behaviour on the root
  root.AddComponent<pk::Animator>(RoomAnimatorController());
  // This must sit on the same object as PufkinSlaps and the animator: PunchTrigger looks for the
  // slaps beside this component, and PufkinSlaps looks for the animator on its own object.
  auto* anim = root.AddComponent<PufkinAnimation>();
  anim->randomAnimationTriggers = IdleTriggers();
  auto* pufkinFace = root.AddComponent<PufkinFace>();
  // The same clip player that sits on the talking mouth. The face also receives both clips,
  // talking and shut, to play on it.
  pufkinFace->mouthAnimation = player;
  pufkinFace->eyesMesh = eyesMesh;
  pufkinFace->talkingClip = TalkingClip();
  pufkinFace->shutUpClip = ShutUpClip();
  root.AddComponent<PufkinController>();
}

void SetPufkinQuality(Object& pufkin, bool best) {
  std::vector<pk::MeshRenderer*> renderers;
  // The flag asks for inactive children as well, so hidden expressions, eye states and clothes
  // change too and do not show the old quality when they appear later. Empty material slots are
  // skipped, and unlit materials such as the eye texture stay as they are.
  pufkin.GetComponentsInChildren<pk::MeshRenderer>(renderers, true);
  for (pk::MeshRenderer* r : renderers)
    for (auto& m : r->materials)
      if (m && m->shader == pk::ShaderKind::Toon) m->quality = best ? pk::GraphicsQuality::High : pk::GraphicsQuality::Low;
}

}  // namespace pufkin
