/*
 * Computes a child's rectangle from its parent's through anchors, pivot, position and size delta;
 * the setup methods only fill in those fields, and RectIn reads them on each call.
 */
#include "engine/ui/rect_transform.h"

#include <nlohmann/json.hpp>

namespace pk {

Rect RectTransform::RectIn(const Rect& parent) const {
  float minX = parent.x + parent.w * anchorMin.x, maxX = parent.x + parent.w * anchorMax.x;
  float minY = parent.y + parent.h * anchorMin.y, maxY = parent.y + parent.h * anchorMax.y;
  float w = (maxX - minX) + sizeDelta.x;
  float h = (maxY - minY) + sizeDelta.y;
  // The pivot sits at the anchors' reference point (interpolated by the pivot) plus the position.
  float px = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
  float py = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

void RectTransform::Place(Vec2 anchor, Vec2 position, Vec2 size) { Place(anchor, anchor, position, size); }

void RectTransform::Place(Vec2 anchor, Vec2 pivotPoint, Vec2 position, Vec2 size) {
  anchorMin = anchorMax = anchor;
  pivot = pivotPoint;
  anchoredPosition = position;
  sizeDelta = size;
}

void RectTransform::Stretch(float left, float right, float top, float bottom) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // Uneven margins move the centred pivot by half their difference. In a parent 200 wide, left 10
  // and right 30 give width 160 and position -10: the pivot is at 90 and the left edge at 90 - 80
  // = 10.
  anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
  sizeDelta = {-(left + right), -(top + bottom)};
}

void RectTransform::StretchHorizontally(float anchorY, float y, float height, float left, float right) {
  anchorMin = {0, anchorY};
  anchorMax = {1, anchorY};
  // The vertical pivot equals the anchor, so `y` is measured between matching edges: anchorY 1
  // with y -20 puts the top edge 20 below the parent's top.
  pivot = {0.5f, anchorY};
  anchoredPosition = {(left - right) * 0.5f, y};
  sizeDelta = {-(left + right), height};
}

void RectTransform::Dump(nlohmann::json& out) const {
  out["anchoredPosition"] = {anchoredPosition.x, anchoredPosition.y};
  out["sizeDelta"] = {sizeDelta.x, sizeDelta.y};
}

}  // namespace pk
