#pragma once
// Sets Draw2D up to draw one UI node: its clip, then its transform (canvas units -> pixels).
#include "engine/render/draw2d.h"
#include "engine/ui/ui_layout.h"

namespace pk {

class UiService;
class World;

namespace ui {

void BeginNode(Draw2D& draw, const UiNode& node);
void EndNode(Draw2D& draw, const UiNode& node);

// Hooks the UI into the renderer's overlay pass; returns the overlay id.
int RegisterOverlay(World& world, const UiService& service);
void UnregisterOverlay(World& world, int id);

}  // namespace ui
}  // namespace pk
