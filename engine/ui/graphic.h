#pragma once
// Something a canvas draws: an image, a text, an icon. Graphics draw in hierarchy order (parents
// under children, earlier siblings under later ones) and catch the pointer in reverse order.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/ui_layout.h"

namespace pk {

class Draw2D;

class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
  // Set by a button's colour transition; multiplies `color` when drawn.
  Color tint = Color::White();

  // Draws the graphic. Draw2D's current transform maps the node's layout space (canvas units,
  // y up) to the screen, so rect and sizes are in canvas units.
  virtual void Draw(Draw2D& draw, const UiNode& node) const = 0;
  // Does a point (in the node's layout space) hit the graphic? Its rectangle by default.
  virtual bool Raycast(Vec2 local, const UiNode& node) const;

  // The colour to draw with: color x tint x the groups' alpha.
  Color FinalColor(const UiNode& node) const;
};

}  // namespace pk
