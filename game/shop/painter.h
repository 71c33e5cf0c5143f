#pragma once
// A small anti-aliased painter for the shop's and the care actions' pictures: foods, plates,
// bubbles, notes, fish. Shapes are given in unit coordinates ((0,0) bottom left, (1,1) top right)
// as signed distances, so every edge is smooth at any size and an outline is the same shape grown
// a little. The result is an RGBA texture with straight alpha.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace pufkin {

class Painter {
 public:
  explicit Painter(int width, int height = 0);

  using Sdf = std::function<float(pk::Vec2)>;      // < 0 inside, in unit lengths
  using Shade = std::function<pk::Color(pk::Vec2)>;  // colour at a point

  // Fills the shape (only pixels inside `box`, unit coords x, y, w, h, are visited).
  void Fill(const Sdf& sdf, pk::Rect box, const Shade& shade);
  void Fill(const Sdf& sdf, pk::Rect box, pk::Color color);
  // The shape with a dark rim `outline` wide around it, then its body: the cartoon look.
  void Outlined(const Sdf& sdf, pk::Rect box, const Shade& shade, pk::Color rim, float outline);
  void Outlined(const Sdf& sdf, pk::Rect box, pk::Color fill, pk::Color rim, float outline) {
    Outlined(sdf, box, [fill](pk::Vec2) { return fill; }, rim, outline);
  }

  // Shapes.
  static Sdf Ellipse(pk::Vec2 center, pk::Vec2 radii);
  static Sdf Circle(pk::Vec2 center, float radius) { return Ellipse(center, {radius, radius}); }
  static Sdf RoundBox(pk::Vec2 center, pk::Vec2 half, float radius);
  static Sdf Capsule(pk::Vec2 a, pk::Vec2 b, float radius);
  static Sdf Polygon(std::vector<pk::Vec2> convex);  // either winding
  static Sdf Ring(pk::Vec2 center, float radius, float thickness);
  static Sdf Union(Sdf a, Sdf b);
  static Sdf Intersect(Sdf a, Sdf b);
  static Sdf Subtract(Sdf a, Sdf b);
  static Sdf Grow(Sdf a, float by);
  static pk::Rect BoxOf(pk::Vec2 center, pk::Vec2 half, float margin = 0.03f) {
    return {center.x - half.x - margin, center.y - half.y - margin, 2 * (half.x + margin), 2 * (half.y + margin)};
  }
  static constexpr pk::Rect kAll{0, 0, 1, 1};

  // A ball lit from the upper left: lighter there, darker at the lower right, a soft rim shade.
  static Shade Ball(pk::Color base, pk::Vec2 center, float radius, float strength = 0.35f);
  // Top-to-bottom gradient between two y values.
  static Shade VerticalGradient(pk::Color top, pk::Color bottom, float yTop, float yBottom);
  // A soft round glint (alpha falls off from the centre).
  void Glint(pk::Vec2 center, pk::Vec2 radii, float alpha);
  // A blurred ellipse under the picture, so it sits on something.
  void SoftShadow(pk::Vec2 center, pk::Vec2 radii, float alpha);

  pk::Color Get(int x, int y) const;
  int width() const { return w_; }
  int height() const { return h_; }
  pk::TexturePtr Make(pk::TextureWrap wrap = pk::TextureWrap::Clamp);

 private:
  void Blend(int x, int y, pk::Color c, float coverage);
  int w_, h_;
  std::vector<float> px_;  // rgba, row 0 at the bottom
};

// The picture `paint` makes (a Painter's work, touching nothing shared), painted on a worker
// thread once the first frames are on screen, or when first drawn if that comes sooner: the start
// does not wait for pictures of screens it does not show. `width` x `height` is its size.
pk::TexturePtr PaintLater(int width, int height, pk::TextureWrap wrap, std::function<pk::TexturePtr()> paint);

pk::Color Darker(pk::Color c, float k);
pk::Color Lighter(pk::Color c, float k);

}  // namespace pufkin
