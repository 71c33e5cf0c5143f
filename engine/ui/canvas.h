#pragma once
// The root of a UI tree, and the two small components that shape a subtree: a group that fades or
// disables it, and a mask that clips it.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace pk {

enum class CanvasScaleMode : uint8_t {
  // Interpolates (in log space) between matching the width (0) and the height (1).
  MatchWidthOrHeight,
  // The whole reference area always fits: the canvas grows along the longer side.
  Expand,
  // The canvas never exceeds the reference area: content may be cut off.
  Shrink,
};

// Screens are laid out in reference units (540 x 960 portrait) and scaled to the window, so a
// layout made once looks the same on every screen size.
class Canvas final : public Component {
 public:
  Vec2 referenceResolution{540, 960};
  CanvasScaleMode scaleMode = CanvasScaleMode::Expand;
  float matchWidthOrHeight = 0.5f;
  int sortOrder = 0;  // higher draws later (on top) and gets the pointer first

  float ScaleFactor(Vec2 screenPx) const;
  // The canvas rectangle in canvas units: origin bottom left, the size of the screen / scale.
  Rect CanvasRect(Vec2 screenPx) const;

  std::string TypeName() const override { return "Canvas"; }
};

// Fades a subtree and can make it ignore the pointer (e.g. a screen that is animating away).
class CanvasGroup final : public Component {
 public:
  float alpha = 1;
  bool interactable = true;    // false: buttons and fields below do not react
  bool blocksRaycasts = true;  // false: the pointer passes through the subtree

  std::string TypeName() const override { return "CanvasGroup"; }
};

// Clips the drawing and the hit testing of its object's children to its rectangle (scroll lists).
class RectMask final : public Component {
 public:
  std::string TypeName() const override { return "RectMask"; }
};

}  // namespace pk
