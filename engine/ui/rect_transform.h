#pragma once
// Where a UI object sits inside its parent's rectangle: anchors (fractions of the parent rect),
// a pivot (fraction of its own rect), an anchored position and a size delta, as UI designers know
// them. The object's localScale and z rotation act around the pivot; localPosition (x, y) adds to
// the anchored position, so the engine's move tweens move UI too.
//
// A UI object without a RectTransform fills its parent (a plain grouping object).
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace pk {

class RectTransform final : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;  // from the anchor reference point to the pivot, in canvas units
  Vec2 sizeDelta{100, 100};  // size minus the anchors' span

  // The rectangle in the parent's space, given the parent's rectangle (canvas units, y up).
  Rect RectIn(const Rect& parent) const;

  // Common setups.
  // A fixed-size box anchored at one point of the parent (e.g. {0.5, 1} = top centre), pivot at
  // the same point unless given.
  void Place(Vec2 anchor, Vec2 position, Vec2 size);
  void Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
  // Fills the parent, inset by the margins (left, right, top, bottom).
  void Stretch(float left = 0, float right = 0, float top = 0, float bottom = 0);
  // Spans the parent's width at a fixed height, anchored at `anchorY` (0 bottom, 1 top).
  void StretchHorizontally(float anchorY, float y, float height, float left = 0, float right = 0);

  std::string TypeName() const override { return "RectTransform"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pk
