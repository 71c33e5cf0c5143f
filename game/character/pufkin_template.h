#pragma once
// Pufkin's character template: a chubby cartoon bear built from smooth shapes, with the bones the
// clips move and the clothes hang on, the face (eleven expressions, four eye states, a talking
// mouth, blinking eyes), dirt spots, slap targets, touch zones (off), rag-doll parts (kinematic,
// shapes off) and the root's own body and capsule.
//
// His feet stand on y = 0 and he faces -z, towards a camera looking along +z. He is about 2.6
// units tall at scale 1.
#include <string>

#include "engine/core/math.h"

namespace pk {
class Object;
class World;
}  // namespace pk

namespace pufkin {

// The pk::Template that builds him under `root` (Creator::pufkinPrefab by default).
void BuildPufkin(pk::Object& root);

// Colours of his fur and face.
namespace palette {
inline constexpr pk::Color kFur = pk::Color::Hex(0xB0713F);
inline constexpr pk::Color kFurShade = pk::Color::Hex(0x8A5430);
inline constexpr pk::Color kCream = pk::Color::Hex(0xF3D6AE);
inline constexpr pk::Color kInnerEar = pk::Color::Hex(0xEDB49A);
inline constexpr pk::Color kNose = pk::Color::Hex(0x3B2216);
inline constexpr pk::Color kLine = pk::Color::Hex(0x3A2115);
inline constexpr pk::Color kMouth = pk::Color::Hex(0x6E2027);
inline constexpr pk::Color kTongue = pk::Color::Hex(0xF27C86);
inline constexpr pk::Color kBlush = pk::Color::Hex(0xF7909A);
inline constexpr pk::Color kHeart = pk::Color::Hex(0xFF4A78);
inline constexpr pk::Color kTear = pk::Color::Hex(0x8FD6FF);
}  // namespace palette

// Graphics quality for all of one character's materials: true the toon look with outline and
// rim, false the flat low-cost look.
void SetPufkinQuality(pk::Object& pufkin, bool best);

}  // namespace pufkin
