// The wardrobe's pieces, modelled in code from the same smooth shapes as Pufkin, each hung on
// the bone it belongs to so it moves with him. Sizes are in the bones' own spaces (see
// pufkin_template.cpp: the skull is centred 0.5 above the head bone, the body 0.3 above the torso
// bone, the legs hang 0.5 below the hips, the feet point along -z).
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/character/pufkin_clothes.h"
#include "game/character/pufkin_parts.h"
#include "game/character/pufkin_shapes.h"
#include "game/content/wardrobe_file.h"

namespace pufkin {

namespace {

using pk::Color;
using pk::MaterialPtr;
using pk::MeshPtr;
using pk::Mesh;
using pk::Object;
using pk::Quat;
using pk::Vec2;
using pk::Vec3;

// Accepts exactly '#' and six characters: "#E8455B" is read from its second character as hex and
// gives 0xE8455B. Any other length, an empty string included, or a missing '#' returns the
// fallback.
Color ParseColour(const std::string& s, Color fallback) {
  if (s.size() != 7 || s[0] != '#') return fallback;
  return Color::Hex(static_cast<unsigned>(std::strtoul(s.c_str() + 1, nullptr, 16)));
}

// Each call makes a new material, so the builders below keep the result in a local and pass it to
// all parts that share a colour.
MaterialPtr Cloth(Color c, bool outline = true) {
  auto m = pk::Material::Toon(c);
  m->SetColor("_ShadeColor", Color(0.72f, 0.64f, 0.74f));
  m->SetColor("_RimColor", Color(1, 1, 1, 0.25f));
  m->SetColor("_OutlineColor", Color::Hex(0x3A2A30));
  m->SetFloat("_OutlineWidth", 0.014f);
  m->SetFloat("_Fur", 0.35f);  // soft cloth: a little weave and wrap, less than his fur
  // Switches the outline off by its multiplier; the width set above stays. The bunny's inner ears
  // are the ones that ask for this.
  if (!outline) m->SetFloat("_OutlineMultiplier", 0);
  return m;
}

// Cloth with a stronger rim light: the rim's alpha rises from 0.25 to 0.6, and the shade, outline
// and fur settings stay as Cloth set them.
MaterialPtr Shiny(Color c) {
  auto m = Cloth(c);
  m->SetColor("_RimColor", Color(1, 1, 0.9f, 0.6f));
  return m;
}

// Parts of Pufkin that a worn piece wholly covers (his foot and its pad inside a shoe): switched
// off while the piece shows, so they are not drawn, twice with their outlines, for no pixel.
class CoveredParts final : public pk::Component {
 public:
  // Filled by Shoes when the piece is built. The list has to be complete before the piece is first
  // switched on, because OnEnable hides only what it holds at that moment.
  std::vector<pk::Handle<pk::MeshRenderer>> parts;

  void Dump(nlohmann::json& out) const override {
    auto& list = out["parts"] = nlohmann::json::array();
    for (auto& h : parts)
      if (const pk::MeshRenderer* r = h.Get()) list.push_back(r->object().name());
  }

 protected:
  // Enabling the worn piece hides the covered parts and disabling it brings them back, so whoever
  // switches the piece needs to know nothing about feet.
  void OnEnable() override { Show(false); }
  void OnDisable() override { Show(true); }

 private:
  void Show(bool on) {
    for (auto& h : parts)
      if (pk::MeshRenderer* r = h.Get()) r->SetEnabled(on);
  }
};

// The state of one BuildClothPieces call: where to create objects, the product's three colours and
// the pieces made so far. It holds references to the world and the parts, so it must not outlive
// that call.
struct Maker {
  pk::World& world;
  PufkinParts& parts;
  Color c1, c2, c3;
  // Kept in order of creation. BuildPufkinClothes takes the first as the product's main piece and
  // the second as productObject2, so a builder should create the main piece first.
  std::vector<Object*> pieces;

  // A hidden piece under a bone: the product shows by switching it on.
  Object* Piece(const char* name, Object* bone) {
    Object* o = world.CreateObject(name, bone);
    // Switched off before a builder hangs parts under it, so a new product stays hidden until
    // SetProductShown turns its pieces on. Objects made inside a piece are not listed, since they
    // follow the piece's switch.
    o->SetActive(false);
    pieces.push_back(o);
    return o;
  }
  // Adds one mesh under a piece or a joint inside it; position, angles in degrees and scale are
  // relative to that parent. The renderer also joins parts.bodyRenderers, so code that walks that
  // list reaches the clothes, hidden ones included.
  pk::MeshRenderer* Part(Object* under, const char* name, MeshPtr mesh, MaterialPtr mat, Vec3 pos = {}, Vec3 euler = {},
                         Vec3 scale = Vec3::One()) {
    Object* o = world.CreateObject(name, under);
    o->localPosition = pos;
    o->localRotation = Quat::Euler(euler);
    o->localScale = scale;
    auto* r = o->AddComponent<pk::MeshRenderer>(std::move(mesh), std::move(mat));
    parts.bodyRenderers.push_back(r);
    return r;
  }
  Object* head() const { return parts.head.Get(); }
  Object* face() const { return parts.face.Get(); }
  Object* torso() const { return parts.torso.Get(); }
  Object* hips() const { return parts.hips.Get(); }
};

// A ring around a body of radii (rx, rz) at some height: a torus squeezed to the ellipse.
void Ring(Maker& m, Object* under, const char* name, float rx, float rz, float y, float thick, const MaterialPtr& mat,
          float zOffset = 0) {
  // The torus is made with radius rx and then scaled along z only. The beanie's rim, 0.6 by 0.58,
  // gets a z scale of about 0.967, which thins the tube at the front and back by the same share.
  // rx must not be 0.
  m.Part(under, name, Mesh::Torus(rx, thick, 40, 10), mat, {0, y, zOffset}, {}, {1, 1, rz / rx});
}

// Radius of an ellipsoid (centre cy, radius ry, horizontal radius r) at height y.
float Across(float r, float cy, float ry, float y) {
  // k is the height above the centre as a share of ry, and the radius follows the circle equation.
  // With r 0.5, cy 0.36, ry 0.47 and y 0.14, k is about -0.468 and the result about 0.442. At or
  // above the top the result is 0; y must not lie below cy - ry.
  float k = (y - cy) / ry;
  return k >= 1 ? 0 : r * std::sqrt(1 - k * k);
}

// Gives points * 2 corners, starting straight up and turning counter-clockwise, with outer and
// inner corners in turn. For r 0.09, inner 0.45 and 5 points the first corner is (0, 0.09) and the
// next lies 36 degrees on at radius 0.0405.
std::vector<Vec2> StarOutline(float r, float inner, int points = 5) {
  std::vector<Vec2> out;
  for (int i = 0; i < points * 2; ++i) {
    float a = pk::kPi / 2 + static_cast<float>(i) * pk::kPi / static_cast<float>(points);
    float rr = (i % 2 == 0) ? r : r * inner;
    out.push_back({std::cos(a) * rr, std::sin(a) * rr});
  }
  return out;
}

// --- head
void Hat(Maker& m, const std::string& model) {
  // The piece sits at the head bone, so the heights below count from there, and negative z is the
  // front of the face.
  Object* p = m.Piece(model.c_str(), m.head());
  auto main = Cloth(m.c1), second = Cloth(m.c2);
  if (model == "cap") {
    // The tilt is on the piece and not on its parts, so the whole cap turns about the head bone
    // and the dome, visor and badge keep their places relative to each other.
    p->localRotation = Quat::Euler(-6, 0, 0);
    m.Part(p, "Dome", Mesh::Ellipsoid({0.5f, 0.32f, 0.5f}), main, {0, 0.93f, 0.03f});
    m.Part(p, "Visor", Mesh::Ellipsoid({0.34f, 0.035f, 0.26f}), second, {0, 0.86f, -0.44f}, {-8, 0, 0});
    m.Part(p, "Button", Mesh::Sphere(0.055f), second, {0, 1.245f, 0.03f});
    m.Part(p, "Badge", shapes::FilledOutline(StarOutline(0.09f, 0.45f), 0.01f), Cloth(m.c3), {0, 1.04f, -0.44f}, {-32, 0, 0});
  } else if (model == "beanie") {
    m.Part(p, "Knit", Mesh::Ellipsoid({0.6f, 0.36f, 0.58f}), main, {0, 0.88f, 0.02f});
    Ring(m, p, "Rim", 0.6f, 0.58f, 0.74f, 0.075f, second, 0.02f);
    m.Part(p, "Pompom", Mesh::Sphere(0.14f, 20, 14), second, {0, 1.27f, 0.02f});
  } else if (model == "tophat") {
    p->localRotation = Quat::Euler(0, 0, -7);
    m.Part(p, "Brim", Mesh::Cylinder(0.5f, 0.04f), main, {0, 1.02f, 0});
    m.Part(p, "Crown", Mesh::Cylinder(0.31f, 0.52f), main, {0, 1.28f, 0});
    // A radius of 0.318 against the crown's 0.31 keeps the band just outside the crown; with equal
    // radii the two surfaces would coincide and flicker.
    m.Part(p, "Band", Mesh::Cylinder(0.318f, 0.1f, 32, false), second, {0, 1.1f, 0});
    m.Part(p, "Flower", Mesh::Sphere(0.07f), Cloth(m.c3), {0.2f, 1.12f, -0.24f});
  } else if (model == "crown") {
    auto gold = Shiny(m.c1);
    m.Part(p, "Ring", Mesh::Cylinder(0.36f, 0.2f, 40, false), gold, {0, 1.0f, 0.02f}, {-4, 0, 0});
    for (int i = 0; i < 7; ++i) {
      // Seven spikes, about 51 degrees apart, with the first at the front: angle 0 gives x 0 and z
      // -0.34. The 0.02 added to z is the ring's own offset, and 1.1 is the ring's top, its centre
      // at 1.0 plus half of its height of 0.2.
      float a = static_cast<float>(i) / 7 * 2 * pk::kPi;
      Vec3 at{std::sin(a) * 0.36f, 1.1f, -std::cos(a) * 0.36f + 0.02f};
      m.Part(p, "Spike", Mesh::Cone(0.09f, 0.22f, 12), gold, at);
      m.Part(p, "Tip", Mesh::Sphere(0.035f, 12, 8), gold, at + Vec3{0, 0.23f, 0});
    }
    m.Part(p, "Gem", Mesh::Ellipsoid({0.06f, 0.07f, 0.03f}), Shiny(m.c2), {0, 1.0f, -0.36f});
    m.Part(p, "GemL", Mesh::Sphere(0.04f), Shiny(m.c3), {0.22f, 1.0f, -0.29f});
    m.Part(p, "GemR", Mesh::Sphere(0.04f), Shiny(m.c3), {-0.22f, 1.0f, -0.29f});
  } else if (model == "party") {
    p->localRotation = Quat::Euler(0, 0, 10);
    m.Part(p, "Cone", Mesh::Cone(0.27f, 0.62f, 32), main, {0, 0.98f, 0});
    for (int i = 0; i < 3; ++i) {
      float y = 0.12f + 0.16f * static_cast<float>(i);
      // The cone narrows evenly from 0.27 at its base to 0 at 0.62, and 0.012 lifts the stripe off
      // the surface. At y 0.12 the ring's radius is about 0.230, at y 0.44 about 0.090. A change
      // to the cone's size has to be repeated here.
      float r = 0.27f * (1 - y / 0.62f) + 0.012f;
      Ring(m, p, "Stripe", r, r, 0.98f + y, 0.022f, second);
    }
    m.Part(p, "Pompom", Mesh::Sphere(0.085f), Cloth(m.c3), {0, 1.62f, 0});
  } else if (model == "cowboy") {
    p->localRotation = Quat::Euler(-5, 0, 0);
    m.Part(p, "Brim", Mesh::Ellipsoid({0.8f, 0.045f, 0.7f}), main, {0, 1.0f, 0.02f});
    m.Part(p, "Crown", Mesh::Ellipsoid({0.36f, 0.26f, 0.33f}), main, {0, 1.14f, 0.02f});
    m.Part(p, "Dent", Mesh::Ellipsoid({0.08f, 0.05f, 0.26f}), Cloth(Color(m.c1.r * 0.8f, m.c1.g * 0.8f, m.c1.b * 0.8f)), {0, 1.38f, 0.02f});
    Ring(m, p, "Band", 0.345f, 0.32f, 1.05f, 0.035f, second, 0.02f);
  } else if (model == "bunny") {
    auto inner = Cloth(m.c2, false);
    for (float side : {1.0f, -1.0f}) {
      // A joint for one ear: its 12 degree outward lean carries the outer and inner capsule
      // together. It is created directly and not through Piece, so it has no switch of its own to
      // turn on.
      Object* ear = m.world.CreateObject(side > 0 ? "EarL" : "EarR", p);
      ear->localPosition = {side * 0.17f, 1.0f, 0.05f};
      ear->localRotation = Quat::Euler(0, 0, -side * 12);
      m.Part(ear, "Ear", Mesh::Capsule(0.1f, 0.72f), main, {0, 0.34f, 0}, {}, {1, 1, 0.55f});
      m.Part(ear, "Inner", Mesh::Capsule(0.055f, 0.5f), inner, {0, 0.36f, -0.04f}, {}, {1, 1, 0.4f});
    }
    // Turned 90 degrees about x, the flat torus stands upright and runs over the head from side to
    // side. The x scale of 1.14 widens its radius of 0.5 to 0.57.
    m.Part(p, "Band", Mesh::Torus(0.5f, 0.035f, 40, 8), main, {0, 0.62f, 0.06f}, {90, 0, 0}, {1.14f, 1, 1});
  }
}

// --- face and neck
void Accessory(Maker& m, const std::string& model) {
  auto frame = Cloth(m.c1);
  // The centre of an eye in the face bone's space, with ex mirrored by side. Frames, lenses and
  // the bridge are placed from these values, so moving them moves the glasses, except for the
  // temples' fixed x and z.
  const float ex = 0.24f, ey = 0.61f, ez = -0.6f;
  if (model == "glasses_square" || model == "glasses_round" || model == "sunglasses" || model == "star_glasses") {
    Object* p = m.Piece(model.c_str(), m.face());
    // One tint serves both lenses: nearly opaque for sunglasses, at alpha 0.85, and faint for the
    // clear pairs, at 0.28. The star glasses use their own opaque discs instead.
    auto lensTint = pk::Material::Unlit(model == "sunglasses" ? Color(0.1f, 0.1f, 0.16f, 0.85f) : Color(0.75f, 0.9f, 1, 0.28f));
    lensTint->transparent = true;
    lensTint->renderQueue = 2;
    for (float side : {1.0f, -1.0f}) {
      Vec3 at{side * ex, ey, ez};
      if (model == "glasses_square") {
        // w and h are half the width and height between the bars' centre lines and t is the bar's
        // thickness. Adding t to each length closes the corners: the top bar is 2 * 0.17 + 0.03 =
        // 0.37 long and so ends flush with the outer edges of the side bars.
        const float w = 0.17f, h = 0.13f, t = 0.03f;
        m.Part(p, "Top", Mesh::RoundedBox({2 * w + t, t, t}, 0.012f), frame, at + Vec3{0, h, 0});
        m.Part(p, "Bottom", Mesh::RoundedBox({2 * w + t, t, t}, 0.012f), frame, at + Vec3{0, -h, 0});
        m.Part(p, "Left", Mesh::RoundedBox({t, 2 * h + t, t}, 0.012f), frame, at + Vec3{w, 0, 0});
        m.Part(p, "Right", Mesh::RoundedBox({t, 2 * h + t, t}, 0.012f), frame, at + Vec3{-w, 0, 0});
        m.Part(p, "Lens", Mesh::Quad({2 * w, 2 * h}), lensTint, at + Vec3{0, 0, 0.005f});
      } else if (model == "star_glasses") {
        m.Part(p, "Star", shapes::FilledOutline(StarOutline(0.22f, 0.55f), 0.02f), frame, at + Vec3{0, 0, 0.01f});
        // The front is towards negative z, so the lens at -0.015 lies before the star and the
        // shine at -0.02 before the lens. Equal depths would make the flat discs fight for the
        // same pixels.
        m.Part(p, "Lens", Mesh::Disc(0.1f), pk::Material::Unlit(Color::Hex(0x3A2040)), at + Vec3{0, 0, -0.015f});
        m.Part(p, "Shine", Mesh::Disc(0.025f), pk::Material::Unlit(Color::White()), at + Vec3{-0.04f, 0.04f, -0.02f});
      } else {
        const float r = model == "sunglasses" ? 0.165f : 0.15f;
        m.Part(p, "Rim", Mesh::Torus(r, 0.024f, 36, 8), frame, at, {90, 0, 0});
        m.Part(p, "Lens", Mesh::Disc(r), lensTint, at + Vec3{0, 0, 0.005f});
        if (model == "sunglasses")
          m.Part(p, "Shine", Mesh::Disc(0.035f), pk::Material::Unlit(Color(1, 1, 1, 0.9f)), at + Vec3{-0.06f, 0.06f, -0.01f});
      }
      // The arm back to the ear.
      m.Part(p, "Temple", Mesh::RoundedBox({0.025f, 0.025f, 0.36f}, 0.01f), frame, {side * 0.45f, ey + 0.04f, -0.4f},
             {0, side * 35, 0});
    }
    // Made once, after the loop over the sides, and shared by all four kinds of glasses.
    m.Part(p, "Bridge", Mesh::Capsule(0.018f, 0.16f, 10, 4), frame, {0, ey + 0.03f, ez - 0.01f}, {0, 0, 90});
  } else if (model == "bowtie") {
    // Worn at the neck but hung on the torso, so it follows the chest and not the nodding head.
    // The piece itself is moved and tilted, which lets the parts be placed around the knot at its
    // origin.
    Object* p = m.Piece(model.c_str(), m.torso());
    p->localPosition = {0, 0.66f, -0.37f};
    p->localRotation = Quat::Euler(-20, 0, 0);
    auto bow = Cloth(m.c1);
    // Each cone has its base at x 0.19 to its side and is turned to point inwards. Its height is
    // also 0.19, so both tips meet at the knot; the two numbers have to change together.
    for (float side : {1.0f, -1.0f})
      m.Part(p, "Wing", Mesh::Cone(0.1f, 0.19f, 16), bow, {side * 0.19f, 0, 0}, {0, 0, side * 90}, {1, 1, 0.5f});
    m.Part(p, "Knot", Mesh::Sphere(0.058f), Cloth(m.c2), {0, 0, -0.01f}, {}, {1, 1, 0.8f});
  } else if (model == "scarf") {
    Object* p = m.Piece(model.c_str(), m.torso());
    auto wool = Cloth(m.c1), stripe = Cloth(m.c2);
    Ring(m, p, "Wrap", 0.36f, 0.34f, 0.72f, 0.1f, wool, -0.02f);
    Ring(m, p, "Wrap2", 0.35f, 0.33f, 0.64f, 0.085f, stripe, -0.02f);
    m.Part(p, "Tail", Mesh::RoundedBox({0.16f, 0.4f, 0.06f}, 0.03f), wool, {0.2f, 0.45f, -0.42f}, {-12, 0, 6});
    m.Part(p, "TailStripe", Mesh::RoundedBox({0.165f, 0.06f, 0.065f}, 0.02f), stripe, {0.21f, 0.34f, -0.44f}, {-12, 0, 6});
    m.Part(p, "Fringe", Mesh::RoundedBox({0.16f, 0.05f, 0.05f}, 0.02f), stripe, {0.22f, 0.24f, -0.46f}, {-12, 0, 6});
  }
}

// --- torso and arms
void Shirt(Maker& m, const std::string& model) {
  auto main = Cloth(m.c1), second = Cloth(m.c2), third = Cloth(m.c3);
  Object* p = m.Piece(model.c_str(), m.torso());
  const bool cape = model == "cape";
  // These four get sleeves of 0.62 with cuffs; any other model but the cape gets 0.4 without
  // cuffs. The cape has neither body nor sleeves.
  const bool longSleeves = model == "sweater" || model == "jacket" || model == "hoodie" || model == "tuxedo";
  if (!cape) {
    m.Part(p, "Body", Mesh::Ellipsoid({0.5f, 0.47f, 0.5f}), main, {0, 0.36f, -0.03f});
    Ring(m, p, "Collar", 0.25f, 0.25f, 0.8f, 0.045f, model == "tuxedo" ? third : second, -0.02f);
  }
  if (model == "tshirt") {
    m.Part(p, "Print", shapes::FilledOutline(shapes::HeartOutline(0.2f), 0.02f), second, {0, 0.34f, -0.53f}, {-8, 0, 0});
  } else if (model == "sweater") {
    for (int i = 0; i < 3; ++i) {
      float y = 0.14f + 0.2f * static_cast<float>(i);
      // Uses the size and centre of the Body ellipsoid above, so the stripes must follow any
      // change there. At y 0.14 the body is about 0.442 wide from its axis, and 0.008 more puts
      // the ring at about 0.450.
      float r = Across(0.5f, 0.36f, 0.47f, y) + 0.008f;
      Ring(m, p, "Stripe", r, r, y, 0.035f, second, -0.03f);
    }
  } else if (model == "jacket") {
    // The body's front surface is at z -0.53, from its centre at -0.03 and radius of 0.5. This
    // flat ellipsoid reaches -0.57, so only a shallow front panel stands out of the coat.
    m.Part(p, "Inner", Mesh::Ellipsoid({0.17f, 0.36f, 0.08f}), second, {0, 0.38f, -0.49f});
    for (float side : {1.0f, -1.0f})
      m.Part(p, "Lapel", Mesh::Ellipsoid({0.09f, 0.2f, 0.04f}), main, {side * 0.17f, 0.6f, -0.43f}, {-35, 0, side * -20});
    for (int i = 0; i < 3; ++i)
      m.Part(p, "Button", Mesh::Sphere(0.03f, 12, 8), third, {0.19f, 0.45f - 0.15f * static_cast<float>(i), -0.5f});
  } else if (model == "hoodie") {
    m.Part(p, "Hood", Mesh::Torus(0.26f, 0.11f, 32, 12), main, {0, 0.82f, 0.2f}, {-70, 0, 0});
    m.Part(p, "Pocket", Mesh::RoundedBox({0.4f, 0.17f, 0.06f}, 0.05f), second, {0, 0.14f, -0.5f}, {-25, 0, 0});
    for (float side : {1.0f, -1.0f})
      m.Part(p, "String", Mesh::Capsule(0.016f, 0.22f, 8, 3), third, {side * 0.08f, 0.62f, -0.47f}, {-20, 0, 0});
  } else if (model == "tuxedo") {
    m.Part(p, "Front", Mesh::Ellipsoid({0.19f, 0.38f, 0.08f}), second, {0, 0.42f, -0.48f});
    for (int i = 0; i < 3; ++i)
      m.Part(p, "Button", Mesh::Sphere(0.026f, 12, 8), main, {0, 0.44f - 0.13f * static_cast<float>(i), -0.57f});
    Object* tie = m.world.CreateObject("Bow", p);
    tie->localPosition = {0, 0.7f, -0.4f};
    tie->localRotation = Quat::Euler(-25, 0, 0);
    for (float side : {1.0f, -1.0f})
      m.Part(tie, "Wing", Mesh::Cone(0.08f, 0.15f, 16), third, {side * 0.15f, 0, 0}, {0, 0, side * 90}, {1, 1, 0.5f});
    m.Part(tie, "Knot", Mesh::Sphere(0.045f), third);
  } else if (cape) {
    // Positive z is his back. The lining sits 0.04 closer to the body and is smaller, 0.6 against
    // 0.66, so the cloak shows as a border around it.
    m.Part(p, "Cloak", Mesh::Ellipsoid({0.66f, 0.66f, 0.08f}), main, {0, 0.2f, 0.46f}, {8, 0, 0});
    m.Part(p, "Lining", Mesh::Ellipsoid({0.6f, 0.6f, 0.07f}), second, {0, 0.2f, 0.42f}, {8, 0, 0});
    Ring(m, p, "Collar", 0.32f, 0.32f, 0.72f, 0.06f, main, 0.02f);
    m.Part(p, "Clasp", Mesh::Sphere(0.06f), Shiny(m.c3), {0, 0.7f, -0.32f});
    m.Part(p, "Emblem", shapes::FilledOutline(StarOutline(0.17f, 0.45f), 0.02f), Shiny(m.c3), {0, 0.34f, -0.49f},
           {-8, 0, 0});
  }
  // Sleeves, one per arm: the arms swing on their own bones.
  if (!cape) {
    // The length runs down from 0.1 above the arm bone, so a longer sleeve grows towards the hand
    // and its shoulder end stays put. For 0.62 the centre is at -0.21 and the cuff at -0.38.
    const float length = longSleeves ? 0.62f : 0.4f;
    for (int i = 0; i < 2; ++i) {
      // Each sleeve is a piece of its own because it hangs under a different bone than the body. A
      // shirt therefore returns the body first, then SleeveL, then SleeveR.
      Object* s = m.Piece(i == 0 ? "SleeveL" : "SleeveR", m.parts.arms[static_cast<size_t>(i)].Get());
      // From over the shoulder down the arm (the arm's capsule hangs from its bone).
      m.Part(s, "Sleeve", Mesh::Capsule(0.178f, length), main, {0, 0.1f - length / 2, 0});
      if (longSleeves) m.Part(s, "Cuff", Mesh::Torus(0.165f, 0.04f, 24, 8), second, {0, 0.1f - length + 0.14f, 0});
    }
  }
}

// --- hips and legs
void Legs(Maker& m, const std::string& model) {
  auto main = Cloth(m.c1), second = Cloth(m.c2);
  Object* p = m.Piece(model.c_str(), m.hips());
  // A skirt is one piece on the hips and returns before any trouser leg is made.
  if (model == "skirt") {
    m.Part(p, "Skirt", Mesh::Cone(0.66f, 0.78f, 40), main, {0, -0.36f, -0.02f}, {}, {1, 1, 0.92f});
    // The cone's base is at -0.36, so the hem is 0.08 up, where the radius is 0.66 * (1 - 0.08 /
    // 0.78), about 0.59. The ring's 0.585 follows the cloth there, and 0.54 matches the skirt's z
    // scale of 0.92.
    Ring(m, p, "Hem", 0.585f, 0.54f, -0.28f, 0.03f, second, -0.02f);
    Ring(m, p, "Waist", 0.45f, 0.43f, 0.1f, 0.05f, second, -0.02f);
    return;
  }
  m.Part(p, "Seat", Mesh::Ellipsoid({0.45f, 0.3f, 0.44f}), main, {0, -0.02f, -0.01f});
  Ring(m, p, "Belt", 0.43f, 0.42f, 0.12f, 0.04f, second, -0.01f);
  const bool shorts = model == "shorts";
  // As with the sleeves, the upper end is fixed, here at 0.07 above the leg bone: the centre is at
  // -0.08 for shorts and at -0.18 for long trousers.
  const float length = shorts ? 0.3f : 0.5f;
  for (int i = 0; i < 2; ++i) {
    Object* leg = m.Piece(i == 0 ? "TrouserL" : "TrouserR", m.parts.legs[static_cast<size_t>(i)].Get());
    m.Part(leg, "Leg", Mesh::Capsule(0.207f, length), main, {0, 0.07f - length / 2, 0});
    if (!shorts) m.Part(leg, "Cuff", Mesh::Torus(0.2f, 0.03f, 24, 8), second, {0, 0.07f - length + 0.1f, 0});
  }
  if (model == "overalls") {
    // The bib goes on the torso so that it bends with the chest while the seat stays with the
    // hips. It comes after the seat and both legs, so it ends up in moreObjects.
    Object* bib = m.Piece("Bib", m.torso());
    m.Part(bib, "Bib", Mesh::RoundedBox({0.4f, 0.36f, 0.08f}, 0.05f), main, {0, 0.22f, -0.5f}, {-12, 0, 0});
    for (float side : {1.0f, -1.0f}) {
      m.Part(bib, "Strap", Mesh::RoundedBox({0.07f, 0.5f, 0.05f}, 0.02f), main, {side * 0.18f, 0.58f, -0.36f},
             {-45, 0, 0});
      m.Part(bib, "Button", Mesh::Sphere(0.035f, 12, 8), Shiny(m.c3), {side * 0.15f, 0.37f, -0.52f});
    }
    m.Part(bib, "Pocket", Mesh::RoundedBox({0.18f, 0.13f, 0.03f}, 0.02f), second, {0, 0.2f, -0.55f}, {-12, 0, 0});
  }
}

// --- feet
void Shoes(Maker& m, const std::string& model) {
  auto main = model == "rainboots" ? Shiny(m.c1) : Cloth(m.c1);
  auto second = Cloth(m.c2), third = Cloth(m.c3);
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? 1.0f : -1.0f;
    Object* p = m.Piece(i == 0 ? "ShoeL" : "ShoeR", m.parts.feet[static_cast<size_t>(i)].Get());
    // Flippers leave the foot in view: the continue skips the CoveredParts component as well as
    // the sole and the shaft.
    if (model == "flippers") {
      m.Part(p, "Fin", Mesh::Ellipsoid({0.27f, 0.04f, 0.48f}), main, {0, -0.08f, -0.3f});
      m.Part(p, "Strap", Mesh::Ellipsoid({0.215f, 0.1f, 0.22f}), second, {0, 0.0f, -0.03f});
      for (float x : {-0.12f, 0.0f, 0.12f})
        m.Part(p, "Rib", Mesh::Capsule(0.02f, 0.4f, 8, 3), third, {x, -0.05f, -0.4f}, {90, 0, 0});
      continue;
    }
    m.Part(p, "Shoe", Mesh::Ellipsoid({0.225f, 0.135f, 0.3f}), main, {0, 0.01f, -0.07f});
    // The foot (an ellipsoid 0.2 x 0.115 x 0.27 at z -0.06) lies inside the shoe all round. Its
    // pad does too but for the top of its rim, which showed through the toe as a brown fleck.
    auto* covered = p->AddComponent<CoveredParts>();
    // The two names have to match the children of the foot bone; a part that is not found or has
    // no renderer is left out and stays visible.
    if (Object* foot = m.parts.feet[static_cast<size_t>(i)].Get())
      for (const char* name : {"Foot", "Sole"})
        if (Object* part = foot->FindChild(name))
          if (auto* r = part->GetComponent<pk::MeshRenderer>()) covered->parts.push_back(r);
    m.Part(p, "Sole", Mesh::Ellipsoid({0.24f, 0.045f, 0.315f}), second, {0, -0.095f, -0.07f});
    if (model == "sneakers") {
      m.Part(p, "Toe", Mesh::Ellipsoid({0.16f, 0.08f, 0.1f}), second, {0, 0.0f, -0.3f});
      for (int l = 0; l < 3; ++l)
        m.Part(p, "Lace", Mesh::Capsule(0.014f, 0.16f, 8, 3), third, {0, 0.12f, -0.05f - 0.065f * static_cast<float>(l)},
               {0, 0, 90});
      // Set at 0.226, just outside the shoe's half width of 0.225, and turned to face sideways: +x
      // on the left shoe, -x on the right.
      m.Part(p, "Stripe", shapes::FilledOutline(StarOutline(0.07f, 0.5f), 0.01f), third, {side * 0.226f, 0.02f, -0.08f},
             {0, side * -90, 0});
    } else if (model == "slippers") {
      m.Part(p, "Pompom", Mesh::Sphere(0.075f, 16, 10), second, {0, 0.13f, -0.22f});
      for (float ear : {1.0f, -1.0f})
        m.Part(p, "Ear", Mesh::Capsule(0.045f, 0.2f, 10, 4), main, {ear * 0.08f, 0.2f, -0.1f}, {-20, 0, -ear * 15});
    } else {
      // Boots: a shaft up the lower leg, on the leg's bone.
      Object* shaft = m.Piece(i == 0 ? "ShaftL" : "ShaftR", m.parts.legs[static_cast<size_t>(i)].Get());
      m.Part(shaft, "Shaft", Mesh::Cylinder(0.225f, 0.3f, 28), main, {0, -0.33f, -0.02f});
      // The shaft is 0.3 tall around -0.33, so its upper edge is at -0.18, where this ring closes
      // it.
      m.Part(shaft, "Top", Mesh::Torus(0.225f, 0.035f, 28, 8), model == "boots" ? third : second, {0, -0.18f, -0.02f});
      if (model == "boots")
        m.Part(p, "Star", shapes::FilledOutline(StarOutline(0.07f, 0.45f), 0.01f), Shiny(m.c3), {side * 0.226f, 0.03f, -0.05f},
               {0, side * -90, 0});
    }
  }
}

}  // namespace

std::vector<Object*> BuildClothPieces(PufkinParts& parts, const std::string& model, const std::vector<std::string>& colors) {
  // Without a head, torso or hips nothing is created and the product simply has no pieces. The
  // builders rely on these bones.
  if (!parts.head || !parts.torso || !parts.hips) return {};
  // Default colours red, white and yellow. Each is also the fallback for its own entry, so a list
  // with one valid colour changes c1 and leaves c2 and c3 as they are here.
  Maker m{parts.head->world(), parts, Color::Hex(0xE8455B), Color::White(), Color::Hex(0xFFD23F), {}};
  if (colors.size() > 0) m.c1 = ParseColour(colors[0], m.c1);
  if (colors.size() > 1) m.c2 = ParseColour(colors[1], m.c2);
  if (colors.size() > 2) m.c3 = ParseColour(colors[2], m.c3);
  // The model's name picks the builder, and the builder compares the name again for the shape. A
  // new model needs both a slot in ClothModelSlot and a branch in its builder; a hat with a slot
  // alone would give an empty piece.
  const int slot = content::ClothModelSlot(model);
  switch (slot) {
    case 0: Hat(m, model); break;
    case 1: Accessory(m, model); break;
    case 2: Shirt(m, model); break;
    case 3: Legs(m, model); break;
    case 4: Shoes(m, model); break;
    default: break;  // backgrounds are the room's
  }
  return m.pieces;
}

}  // namespace pufkin
