#pragma once
// The mini-games' pictures, painted in code once per process: Brumka (Pufkin's little friend, a
// round honey-brown hamster with big eyes) and the things of his games.
#include "engine/core/math.h"
#include "engine/render/sprite_renderer.h"
#include "engine/render/texture.h"

namespace pufkin::game_art {

pk::TexturePtr Brumka();         // Brumka looking at the player
pk::TexturePtr BrumkaShip();     // Brumka in his little flying saucer
pk::TexturePtr Asteroid();       // a grey space rock
pk::TexturePtr Comet();          // a burning rock with a tail
pk::TexturePtr BonusStar();      // a harmless golden star
pk::TexturePtr Blast();          // a bright burst
pk::TexturePtr SpaceTile();      // tileable dark sky with stars
pk::TexturePtr Lollipop(int kind);  // 0..2: three colours
pk::TexturePtr Coin();
pk::TexturePtr Apple();
pk::TexturePtr Sight();          // a red crosshair ring
pk::TexturePtr Target();         // a round straw target
pk::TexturePtr Burrow();         // a dark hole in the grass with an earth rim
pk::TexturePtr Grass();          // tileable meadow
pk::TexturePtr Sky();            // a soft day sky with clouds
pk::TexturePtr Field();          // the snake game's sandy field with a soft border
pk::TexturePtr SoftDot();
pk::TexturePtr Dot();            // a plain white disc

// A sprite of a texture at a world size.
pk::Sprite SpriteOf(const pk::TexturePtr& texture);

}  // namespace pufkin::game_art
