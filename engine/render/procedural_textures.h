#pragma once
// Textures painted in code, so rooms and screens look finished without art files: gradients,
// soft noise, a patterned wallpaper and a wooden floor, all tileable where it matters.
#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace pk::ProceduralTextures {

// Vertical gradient, top colour to bottom colour.
TexturePtr VerticalGradient(int width, int height, Color top, Color bottom);
// Radial gradient: centre colour to edge colour (vignettes, glows).
TexturePtr RadialGradient(int size, Color center, Color edge);
// Tileable value noise between two colours; `scale` = noise cells across the texture.
TexturePtr Noise(int size, Color a, Color b, int scale = 8, uint32_t seed = 1);
// Tileable wallpaper: stripes of two colours with a small dotted motif.
TexturePtr Wallpaper(int size, Color base, Color stripe, Color motif);
// Tileable wooden planks (along u), with grain, seams and slightly different boards.
TexturePtr WoodFloor(int size, Color light, Color dark, int planks = 4, uint32_t seed = 7);
// A soft round dot, white with alpha (sparkles, puffs, shadows under characters).
TexturePtr SoftCircle(int size);
// A checker board (for debugging uvs, and the low-quality floor).
TexturePtr Checker(int size, Color a, Color b, int cells = 8);

}  // namespace pk::ProceduralTextures
