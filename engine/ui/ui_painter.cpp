#include "engine/ui/ui_painter.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_service.h"

namespace pk::ui {

namespace {
// The UI draws above other overlays of lower order (none yet); leave room below and above.
constexpr int kUiOverlayOrder = 100;
}  // namespace

void BeginNode(Draw2D& draw, const UiNode& node) {
  if (node.clipped) draw.PushClip(node.clip);
  const Affine2& m = node.toScreen;
  draw.PushTranslate({m.tx, m.ty});
  // toScreen is translate * rotate * scale (UI scales are axis-aligned before rotating).
  float sx = std::sqrt(m.a * m.a + m.b * m.b);
  float angle = std::atan2(m.b, m.a) * kRad2Deg;
  float sy = sx > 1e-9f ? m.Determinant() / sx : 0;
  draw.PushRotate({0, 0}, angle);
  draw.PushScale({0, 0}, Vec2{sx, sy});
}

void EndNode(Draw2D& draw, const UiNode& node) {
  draw.PopTransform();
  draw.PopTransform();
  draw.PopTransform();
  if (node.clipped) draw.PopClip();
}

int RegisterOverlay(World& world, const UiService& service) {
  auto& renderer = world.EnsureService<Renderer>();
  return renderer.AddOverlay(kUiOverlayOrder, [&service](World& w, Draw2D& d) { service.DrawAll(w, d); });
}

void UnregisterOverlay(World& world, int id) {
  if (auto* r = world.GetService<Renderer>()) r->RemoveOverlay(id);
}

}  // namespace pk::ui
