#pragma once
// The care actions' pictures, painted in code: the plate, soap bubbles, the sponge, the shower
// head and its water, the light switch, notes, the sleeping Pufkin, fish and a sparkle.
#include "engine/render/texture.h"

namespace pufkin::care_pictures {

pk::TexturePtr Plate();
pk::TexturePtr Bubble(int variant);  // 0..2
pk::TexturePtr Sponge();
pk::TexturePtr ShowerHead();
pk::TexturePtr Water();
pk::TexturePtr Glow();               // a soft highlight behind a control
pk::TexturePtr LightSwitch(bool on);
pk::TexturePtr Note(int variant);    // 0..2
pk::TexturePtr SleepingPufkin();
pk::TexturePtr Fish(int variant);    // 0..3
pk::TexturePtr Sparkle();

}  // namespace pufkin::care_pictures
