#pragma once
// Resolves where UI objects are on screen: each node carries its rectangle (in its parent's
// layout space), the map from that space to screen pixels, and what its ancestors imply
// (alpha, interactable, raycast blocking, clipping).
#include "engine/core/math.h"
#include "engine/ui/ui_math.h"

namespace pk {

class Canvas;
class Object;
class World;

struct UiNode {
  Rect rect;            // canvas units, in the space the parent's children are laid out in
  Affine2 toScreen;     // that space -> screen pixels (y up, origin bottom left)
  float alpha = 1;      // product of the CanvasGroups above (and on) the object
  bool interactable = true;
  bool blocksRaycasts = true;
  bool clipped = false;
  Rect clip;            // screen pixels, when clipped

  Rect ScreenRect() const { return TransformRect(toScreen, rect); }
  Vec2 ScreenCenter() const { return toScreen.Apply({rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f}); }
  bool ContainsScreenPoint(Vec2 px) const;
  // Canvas scale times the objects' scales: pixels per canvas unit here.
  float PixelScale() const { return toScreen.UniformScale(); }
};

namespace ui {

// The node of a canvas' own object.
UiNode RootNode(const Canvas& canvas, Vec2 screenPx);
// A child's node from its parent's.
UiNode ChildNode(const UiNode& parent, const Object& child);
// The node of any object below (or on) a canvas; false when there is no canvas above it.
bool NodeOf(const World& world, const Object& object, UiNode& out);
// The root canvas the object belongs to (its highest Canvas ancestor), or null.
const Canvas* RootCanvasOf(const Object& object);

}  // namespace ui
}  // namespace pk
