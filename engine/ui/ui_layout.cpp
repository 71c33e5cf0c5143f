/*
 * Works out where UI objects sit on screen by passing a node down the object tree. The root node
 * takes its rectangle and scale from the canvas, and each child node is derived from its parent's,
 * so a node is right only if every ancestor up to the root canvas was applied in order. NodeOf
 * does this for a single object by walking up to collect the chain and then back down it.
 */
#include "engine/ui/ui_layout.h"

#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace pk {

bool UiNode::ContainsScreenPoint(Vec2 px) const {
  // The clip is in screen pixels, so it is tested before the point is mapped back into layout
  // space. Testing there respects rotation, which the screen bounds would not.
  if (clipped && !clip.Contains(px)) return false;
  Vec2 local = toScreen.Inverse().Apply(px);
  return rect.w > 0 && rect.h > 0 && rect.Contains(local);
}

namespace ui {

UiNode RootNode(const Canvas& canvas, Vec2 screenPx) {
  UiNode n;
  n.rect = canvas.CanvasRect(screenPx);
  float s = canvas.ScaleFactor(screenPx);
  n.toScreen = Affine2::Scale({s, s});
  const Object& o = canvas.object();
  if (auto* g = o.GetComponent<CanvasGroup>(); g && g->enabled()) {
    n.alpha = g->alpha;
    n.interactable = g->interactable;
    n.blocksRaycasts = g->blocksRaycasts;
  }
  return n;
}

UiNode ChildNode(const UiNode& parent, const Object& child) {
  // Copying the parent hands down its clip, alpha and flags.
  UiNode n = parent;
  auto* rt = child.GetComponent<RectTransform>();
  n.rect = rt ? rt->RectIn(parent.rect) : parent.rect;
  Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
  Vec2 p{n.rect.x + n.rect.w * pivot.x, n.rect.y + n.rect.h * pivot.y};
  Vec3 ls = child.localScale;
  Vec3 lp = child.localPosition;
  Affine2 local = Affine2::Translate({p.x + lp.x, p.y + lp.y});
  if (!(child.localRotation == Quat::Identity())) {
    float z = child.localRotation.EulerAngles().z;
    if (z != 0) local = local * Affine2::Rotate(z);
  }
  // Scale and rotation act around the pivot. For x 100, width 200 and pivot 0.5, the pivot is at
  // 200, and a scale of 2 moves the edges from 100 and 300 to 0 and 400.
  local = local * Affine2::Scale({ls.x, ls.y}) * Affine2::Translate({-p.x, -p.y});
  n.toScreen = parent.toScreen * local;
  if (auto* g = child.GetComponent<CanvasGroup>(); g && g->enabled()) {
    // Alphas multiply, so 0.5 inside 0.5 gives 0.25, while the flags below can only be switched
    // off by a descendant, never back on.
    n.alpha *= g->alpha;
    n.interactable = n.interactable && g->interactable;
    n.blocksRaycasts = n.blocksRaycasts && g->blocksRaycasts;
  }
  return n;
}

const Canvas* RootCanvasOf(const Object& object) {
  const Canvas* found = nullptr;
  for (const Object* o = &object; o; o = o->parent())
    if (auto* c = o->GetComponent<Canvas>()) found = c;
  return found;
}

bool NodeOf(const World& world, const Object& object, UiNode& out) {
  std::vector<const Object*> chain;
  const Canvas* canvas = nullptr;
  for (const Object* o = &object; o; o = o->parent()) {
    chain.push_back(o);
    if (auto* c = o->GetComponent<Canvas>()) {
      canvas = c;
      // keep walking: the highest canvas is the root
      (void)c;
    }
  }
  if (!canvas) return false;
  // Drop everything above the root canvas.
  while (!chain.empty() && chain.back() != &canvas->object()) chain.pop_back();
  UiNode n = RootNode(*canvas, world.screenSize());
  // The last entry is the canvas object, already covered by RootNode, so the walk starts one
  // before it: for button, panel, canvas it takes the panel, then the button.
  for (size_t i = chain.size() - 1; i-- > 0;) {
    n = ChildNode(n, *chain[i]);
    // A mask clips what is below it, not its own object, hence i > 0.
    if (chain[i]->GetComponent<RectMask>() && i > 0) {
      Rect r = n.ScreenRect();
      n.clip = n.clipped ? IntersectRects(n.clip, r) : r;
      n.clipped = true;
    }
  }
  out = n;
  return true;
}

}  // namespace ui
}  // namespace pk
