/*
 * Supplies the default rectangular hit test and the colour that graphics are drawn with.
 */
#include "engine/ui/graphic.h"

namespace pk {

bool Graphic::Raycast(Vec2 local, const UiNode& node) const { return node.rect.Contains(local); }

Color Graphic::FinalColor(const UiNode& node) const {
  return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * node.alpha};
}

}  // namespace pk
