/*
 * Draws and hit-tests the UI by walking the object tree under each root canvas. Both walks resolve
 * nodes on the way down and apply masks through MaskedNode, but they run in opposite orders:
 * drawing goes back to front, hit-testing front to back, so what is drawn last is hit first.
 * Drawing is driven by an overlay callback registered for the lifetime of the service, and it
 * works in member buffers that are overwritten on each pass.
 */
#include "engine/ui/ui_service.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/stable_sort.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_painter.h"

namespace pk {

UiNode MaskedNode(const UiNode& node, const Object& object) {
  if (!object.GetComponent<RectMask>()) return node;
  UiNode n = node;
  // The clip is the mask's bounding box on screen, so a rotated mask clips to its bounds and not
  // to its tilted outline. Nested masks narrow the clip further.
  Rect r = node.ScreenRect();
  n.clip = n.clipped ? IntersectRects(n.clip, r) : r;
  n.clipped = true;
  return n;
}

namespace {

// A template, not a std::function: the draw pass visits every UI object each frame.
template <class F>
void Visit(const Object& o, const UiNode& node, F& visit) {
  // Skips the whole subtree, not just this object.
  if (!o.activeSelf() || o.destroyPending()) return;
  // The object is visited before its children, so they draw on top of it, and with its own node,
  // since its mask affects only them.
  visit(o, node);
  UiNode base = MaskedNode(node, o);
  for (const Object* c : o.children()) Visit(*c, ui::ChildNode(base, *c), visit);
}

}  // namespace

UiService::UiService(World& world) : world_(world) { overlayId_ = ui::RegisterOverlay(world, *this); }

// The overlay callback holds a reference to this service, so it must be removed before the service
// goes away.
UiService::~UiService() { ui::UnregisterOverlay(world_, overlayId_); }

// Appends to `out` without clearing it, so callers pass an empty list. The search goes through the
// shared allCanvases_ buffer.
void UiService::CollectCanvases(const World& world, std::vector<const Canvas*>& out) const {
  std::vector<Canvas*>& all = allCanvases_;
  all.clear();
  world.FindObjectsOfType<Canvas>(all, false);
  for (Canvas* c : all) {
    if (!c->enabled() || c->object().destroyPending()) continue;
    bool nested = false;
    // Any canvas above makes this one nested, even a disabled one. Nested canvases are reached
    // through their root's tree, so listing them too would visit them twice.
    for (const Object* p = c->object().parent(); p && !nested; p = p->parent())
      nested = p->GetComponent<Canvas>() != nullptr;
    if (!nested) out.push_back(c);
  }
  // Canvases with equal sortOrder keep the order they were found in, so their stacking does not
  // flicker.
  StableSortInPlace(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
}

void UiService::Traverse(const World& world, const std::function<void(const Object&, const UiNode&)>& visit) const {
  std::vector<const Canvas*> canvases;
  CollectCanvases(world, canvases);
  for (const Canvas* c : canvases) Visit(c->object(), ui::RootNode(*c, world.screenSize()), visit);
}

namespace {

Object* HitIn(const Object& o, const UiNode& node, Vec2 px) {
  // ChildNode never turns blocksRaycasts back on, so the subtree can be given up here.
  if (!o.activeSelf() || o.destroyPending() || !node.blocksRaycasts) return nullptr;
  UiNode base = MaskedNode(node, o);
  const auto& children = o.children();
  // Last child first, and children before the object's own graphics: the reverse of drawing.
  for (size_t i = children.size(); i-- > 0;) {
    if (Object* hit = HitIn(*children[i], ui::ChildNode(base, *children[i]), px)) return hit;
  }
  std::vector<Graphic*> graphics;
  o.GetComponents<Graphic>(graphics);
  if (graphics.empty()) return nullptr;
  // Uses the object's own node, not `base`: its mask limits its children, not itself.
  if (node.clipped && !node.clip.Contains(px)) return nullptr;
  Vec2 local = node.toScreen.Inverse().Apply(px);
  for (size_t i = graphics.size(); i-- > 0;) {
    Graphic* g = graphics[i];
    if (g->enabled() && g->raycastTarget && g->Raycast(local, node)) return const_cast<Object*>(&o);
  }
  return nullptr;
}

}  // namespace

Object* UiService::RaycastGraphic(const World& world, Vec2 px) const {
  std::vector<const Canvas*> canvases;
  CollectCanvases(world, canvases);
  for (size_t i = canvases.size(); i-- > 0;) {
    if (Object* hit = HitIn(canvases[i]->object(), ui::RootNode(*canvases[i], world.screenSize()), px)) return hit;
  }
  return nullptr;
}

// A hit on a label inside a button goes to the button. Disabled controls are passed over, and the
// search ends at the nearest canvas, whose own object is still checked.
Object* UiService::EventTargetFor(Object* hit) {
  for (Object* o = hit; o; o = o->parent()) {
    if (auto* s = o->GetComponent<Selectable>(); s && s->enabled()) return o;
    if (o->GetComponent<Canvas>()) break;
  }
  return hit;
}

bool UiService::HitTest(World& world, Vec2 px, PointerHit& out) {
  Object* hit = RaycastGraphic(world, px);
  if (!hit) return false;
  out.object = EventTargetFor(hit);
  out.distance = 0;
  const Canvas* canvas = ui::RootCanvasOf(*hit);
  float s = canvas ? canvas->ScaleFactor(world.screenSize()) : 1;
  // Pixels become root canvas units: at scale 2, pixel 200 is 100.
  out.point = {px.x / s, px.y / s, 0};
  return true;
}

bool UiService::ScreenPointOf(const World& world, const Object& object, Vec2& outPx) const {
  UiNode node;
  if (!ui::NodeOf(world, object, node)) return false;
  outPx = node.ScreenCenter();
  return true;
}

void UiService::DrawAll(const World& world, Draw2D& draw) const {
  int drawn = 0;
  std::vector<Graphic*>& graphics = graphics_;
  auto draw1 = [&](const Object& o, const UiNode& node) {
    graphics.clear();
    o.GetComponents<Graphic>(graphics);
    for (Graphic* g : graphics) {
      // Only this graphic is skipped; the walk still goes on to the children.
      if (!g->enabled() || node.alpha <= 0) continue;
      if (node.clipped && (node.clip.w <= 0 || node.clip.h <= 0)) continue;
      ui::BeginNode(draw, node);
      g->Draw(draw, node);
      ui::EndNode(draw, node);
      ++drawn;
    }
  };
  std::vector<const Canvas*>& canvases = drawCanvases_;
  // Needed because CollectCanvases appends; otherwise last frame's canvases would be drawn again.
  canvases.clear();
  CollectCanvases(world, canvases);
  for (const Canvas* c : canvases) Visit(c->object(), ui::RootNode(*c, world.screenSize()), draw1);
  lastGraphicsDrawn_ = drawn;
}

void UiService::Render(World&) {
  // Drawing happens in the renderer's overlay pass (after the cameras), see RegisterOverlay.
}

void UiService::Dump(const World& world, nlohmann::json& root) const {
  std::vector<const Canvas*> canvases;
  CollectCanvases(world, canvases);
  auto& list = root["ui"]["canvases"];
  // Makes the entry an empty array, not null, when there are no canvases.
  list = nlohmann::json::array();
  for (const Canvas* c : canvases) list.push_back(c->object().Path());
}

}  // namespace pk
