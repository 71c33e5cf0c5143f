/*
 * Fills RGBA byte buffers pixel by pixel and turns them into textures. The gradients, the soft dot
 * and the checker are painted before the call returns; noise, wallpaper and wood hand a closure to
 * PaintedSoon, which queues it for the painting worker. Every painter writes through Put, and the
 * random ones build on Hash, which depends on its arguments alone, so the same arguments give the
 * same picture whenever it is painted.
 */
#include "engine/render/procedural_textures.h"

#include <cmath>
#include <functional>
#include <vector>

namespace pk::ProceduralTextures {

namespace {

uint8_t B(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

void Put(std::vector<uint8_t>& px, int w, int x, int y, Color c) {
  uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
  p[0] = B(c.r); p[1] = B(c.g); p[2] = B(c.b); p[3] = B(c.a);
}

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// 24 bits are as many as a float holds exactly, so the result covers 0 to 1 with both ends
// included.
float Rand01(uint32_t x, uint32_t y, uint32_t seed) { return (Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }

// Smooth value noise that wraps every `period` cells, so textures tile.
float ValueNoise(float x, float y, int period, uint32_t seed) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  // The second modulo handles negative cells: with period 8, -1 becomes 7, and 8 becomes 0.
  auto wrap = [&](int v) { return static_cast<uint32_t>(((v % period) + period) % period); };
  float a = Rand01(wrap(x0), wrap(y0), seed), b = Rand01(wrap(x0 + 1), wrap(y0), seed);
  float c = Rand01(wrap(x0), wrap(y0 + 1), seed), d = Rand01(wrap(x0 + 1), wrap(y0 + 1), seed);
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  return LerpF(LerpF(a, b, sx), LerpF(c, d, sx), sy);
}

// Four octaves, each twice as fine and half as strong. The period doubles along with the
// coordinates, so they all still tile; dividing by the summed weights (0.9375) brings the result
// back to 0..1.
float Fbm(float x, float y, int period, uint32_t seed) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < 4; ++o) {
    sum += amp * ValueNoise(x, y, period, seed + o);
    norm += amp;
    x *= 2; y *= 2; period *= 2;
    amp *= 0.5f;
  }
  return sum / norm;
}

}  // namespace

// Painted on the painting worker from now on, while the scene that asked goes on being built; the
// first draw waits only for what is left of it. Repeating and smooth (mipmapped).
static TexturePtr PaintedSoon(int w, int h, std::function<std::vector<uint8_t>()> paint) {
  auto t = Texture::Deferred(w, h, std::move(paint), TextureWrap::Repeat);
  Texture::PaintSoon(t);
  return t;
}

TexturePtr VerticalGradient(int w, int h, Color top, Color bottom) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // A single row would divide by zero, so it takes the top colour.
    Color c = Lerp(top, bottom, h > 1 ? float(y) / (h - 1) : 0.0f);
    for (int x = 0; x < w; ++x) Put(px, w, x, y, c);
  }
  return Texture::FromPixels(w, h, std::move(px));
}

TexturePtr RadialGradient(int size, Color center, Color edge) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Measured from pixel centres to stay symmetric: at size 4, x runs from -0.75 to 0.75.
      // Corners lie beyond 1 and get the plain edge colour.
      float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
      float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
      Put(px, size, x, y, Lerp(center, edge, t * t * (3 - 2 * t)));
    }
  return Texture::FromPixels(size, size, std::move(px));
}

TexturePtr Noise(int size, Color a, Color b, int scale, uint32_t seed) {
  // Captures by value, because the closure can run after this call has returned.
  return PaintedSoon(size, size, [=] {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        Put(px, size, x, y, Lerp(a, b, Fbm(float(x) / size * scale, float(y) / size * scale, scale, seed)));
    return px;
  });
}

TexturePtr Wallpaper(int size, Color base, Color stripe, Color motif) {
  return PaintedSoon(size, size, [=] {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
    int stripes = 4;
    float period = float(size) / stripes;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        float fx = std::fmod(x + 0.5f, period) / period;
        // A stripe in the first third of each period, with a thin darker line at its edges.
        float inStripe = fx < 0.34f ? 1.0f : 0.0f;
        float edge = (std::fabs(fx - 0.34f) * period < 0.8f || fx * period < 0.8f) ? 1.0f : 0.0f;
        Color c = Lerp(base, stripe, inStripe * 0.85f);
        c = Lerp(c, stripe, edge * 0.6f);
        // Dots in the middle of the plain bands, staggered by row.
        float cellY = period;
        // Every second period shifts its dots down half a cell; four periods, an even number, keep
        // that pattern matching across the left and right borders.
        float cy = std::fmod(y + 0.5f + (std::fmod(x / period, 2.0f) >= 1 ? cellY * 0.5f : 0), cellY) - cellY * 0.5f;
        float cx = (fx - 0.67f) * period;
        float d = std::sqrt(cx * cx + cy * cy);
        float dotR = period * 0.07f;
        // Coverage fades over one pixel around the radius, which smooths the dot's rim.
        float dotA = std::clamp(dotR - d + 0.5f, 0.0f, 1.0f);
        c = Lerp(c, motif, dotA * motif.a);
        // A faint paper grain keeps flat colour from looking like a debug fill.
        float grain = (Rand01(x, y, 99) - 0.5f) * 0.03f;
        c = {c.r + grain, c.g + grain, c.b + grain, 1};
        Put(px, size, x, y, c);
      }
    return px;
  });
}

TexturePtr WoodFloor(int size, Color light, Color dark, int planks, uint32_t seed) {
  return PaintedSoon(size, size, [=] {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
    float plankH = float(size) / planks;
    for (int y = 0; y < size; ++y) {
      int plank = static_cast<int>(y / plankH);
      float inPlank = std::fmod(float(y), plankH);
      // Each board has its own shade and its own seam position along the grain.
      float shade = Rand01(plank, 0, seed) * 0.35f;
      float seam = Rand01(plank, 1, seed) * size;
      for (int x = 0; x < size; ++x) {
        // Only 2 noise cells along x against 24 along y stretch the grain lengthwise; the plank
        // number changes the seed, so boards differ.
        float grain = Fbm(float(x) / size * 2, (y + plank * 13.7f) / size * 24, 2, seed + plank);
        float rings = 0.5f + 0.5f * std::sin((grain * 9 + y / plankH * 2.0f) * kPi);
        float t = std::clamp(shade + rings * 0.35f + grain * 0.2f, 0.0f, 1.0f);
        Color c = Lerp(light, dark, t);
        float edge = std::min(inPlank, plankH - inPlank);
        float dx = std::fabs(std::fmod(x - seam + size, float(size)));
        // Distance to the seam the shorter way round the texture: with size 256 and seam 250, x =
        // 2 is 8 pixels away.
        float seamD = std::min(dx, size - dx);
        // 0 within 0.6 pixels of a board edge or seam, rising to 1 at 1.6; the gap colour below
        // still keeps a quarter of the wood.
        float gap = std::min(std::clamp(edge - 0.6f, 0.0f, 1.0f), std::clamp(seamD - 0.6f, 0.0f, 1.0f));
        c = Lerp(Lerp(dark, Color::Black(), 0.35f), c, 0.25f + 0.75f * gap);
        c.a = 1;
        Put(px, size, x, y, c);
      }
    }
    return px;
  });
}

TexturePtr SoftCircle(int size) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
      float d = std::sqrt(dx * dx + dy * dy);
      float a = std::clamp(1 - d, 0.0f, 1.0f);
      // Only alpha fades, reaching 0 at the rim; the colour stays white throughout, so blending
      // leaves no dark fringe.
      Put(px, size, x, y, {1, 1, 1, a * a * (3 - 2 * a)});
    }
  return Texture::FromPixels(size, size, std::move(px));
}

TexturePtr Checker(int size, Color a, Color b, int cells) {
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
  // Multiplying before the integer division spreads the cells over sizes that are not a multiple
  // of `cells`.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) Put(px, size, x, y, ((x * cells / size + y * cells / size) % 2) ? b : a);
  return Texture::FromPixels(size, size, std::move(px), TextureWrap::Repeat, false);
}

}  // namespace pk::ProceduralTextures
