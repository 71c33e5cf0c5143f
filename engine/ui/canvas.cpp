/*
 * Turns a screen size into a scale factor, and that into the canvas size in layout units.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

namespace pk {

float Canvas::ScaleFactor(Vec2 screenPx) const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenPx.x <= 0 || screenPx.y <= 0)
    return 1;
  float sx = screenPx.x / referenceResolution.x, sy = screenPx.y / referenceResolution.y;
  switch (scaleMode) {
    case CanvasScaleMode::Expand: return std::min(sx, sy);
    case CanvasScaleMode::Shrink: return std::max(sx, sy);
    case CanvasScaleMode::MatchWidthOrHeight: break;
  }
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending logs balances opposite ratios: sx 2 and sy 0.5 at m 0.5 give 1, where a plain average
  // gives 1.25.
  return std::exp2(LerpF(std::log2(sx), std::log2(sy), m));
}

Rect Canvas::CanvasRect(Vec2 screenPx) const {
  float s = ScaleFactor(screenPx);
  return {0, 0, screenPx.x / s, screenPx.y / s};
}

}  // namespace pk
