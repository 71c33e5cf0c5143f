#pragma once
// The UI's place in the frame: draws every canvas after the 3D scene, hit-tests controls before
// anything in the scene (priority 0), and tells automation where a control is on screen.
#include <functional>
#include <vector>

#include "engine/core/service.h"
#include "engine/ui/ui_layout.h"

namespace pk {

class Canvas;
class Graphic;
class Object;
class Draw2D;
class World;

class UiService final : public Service {
 public:
  explicit UiService(World& world);
  ~UiService() override;

  int HitPriority() const override { return 0; }
  bool HitTest(World& world, Vec2 screenPx, PointerHit& out) override;
  bool ScreenPointOf(const World& world, const Object& object, Vec2& outPx) const override;
  void Render(World& world) override;
  void Dump(const World& world, nlohmann::json& root) const override;

  // Root canvases (those with no canvas above them) that are active, in draw order.
  void CollectCanvases(const World& world, std::vector<const Canvas*>& out) const;
  // Visits every active UI object in draw order with its resolved node.
  void Traverse(const World& world, const std::function<void(const Object&, const UiNode&)>& visit) const;
  // The topmost raycast-target graphic's object under a screen point (no bubbling), or null.
  Object* RaycastGraphic(const World& world, Vec2 screenPx) const;
  // The object that receives pointer events for a hit on `hit`: the nearest enabled control
  // (Selectable) at or above it, else the hit object itself.
  static Object* EventTargetFor(Object* hit);
  // Draws all canvases with the given painter (the renderer's overlay pass).
  void DrawAll(const World& world, Draw2D& draw) const;

  // Draw calls issued by the last Render, for benchmarks and dumps.
  int lastGraphicsDrawn() const { return lastGraphicsDrawn_; }

 private:
  World& world_;
  mutable int lastGraphicsDrawn_ = 0;
  // Reused by the draw pass each frame (not re-entrant: one pass at a time).
  mutable std::vector<Canvas*> allCanvases_;
  mutable std::vector<const Canvas*> drawCanvases_;
  mutable std::vector<Graphic*> graphics_;
  int overlayId_ = 0;
};

// Children of a RectMask are clipped to its rectangle: the node its children start from.
UiNode MaskedNode(const UiNode& node, const Object& object);

}  // namespace pk
