#pragma once
// Immediate-mode 2D drawing for the UI and for overlays: anti-aliased rounded panels with
// gradients, borders and soft shadows, images with fills, drawn icons (circles, rings, arcs,
// polygons, thick lines) and text from DejaVu Sans with colour emoji.
//
// Coordinates are screen pixels with the origin at the BOTTOM LEFT (y grows upwards), the same
// convention as pk::Input, so a pointer position can be compared with a rectangle directly.
// Rect{x, y, w, h}: (x, y) is the bottom-left corner.
//
// Calls only record vertices; the Renderer flushes them once per frame after the 3D cameras (see
// Renderer::AddOverlay in engine/render/renderer.h). Without a GL context (headless runs, tests
// without a window) every Draw* call is a cheap no-op that still counts into stats(), and the text
// measuring functions work as usual: FreeType needs no GL.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace pk {

class Texture;  // engine/render/texture.h

enum class FontStyle : uint8_t { Regular, Bold, Italic, BoldItalic };

struct FontMetrics {
  float ascender = 0;   // pixels above the baseline (positive)
  float descender = 0;  // pixels below the baseline (positive)
  float lineHeight = 0; // baseline to baseline
};

// Fill of an image or a panel, as the UI's filled images use it (timers, progress bars).
enum class FillMethod : uint8_t { None, Horizontal, Vertical, Radial360 };
// Horizontal: Left/Right; Vertical: Bottom/Top; Radial360: where the fill starts (Top = 12 o'clock).
enum class FillOrigin : uint8_t { Left, Right, Bottom, Top };

struct Fill {
  FillMethod method = FillMethod::None;
  float amount = 1;  // 0..1 of the shape shown
  FillOrigin origin = FillOrigin::Left;
  bool clockwise = true;  // radial only
};

// How a panel is filled: one colour, or a vertical gradient from top to bottom.
struct PanelStyle {
  Color top = Color::White();
  Color bottom = Color::White();
  Color border = Color::Clear();
  float borderWidth = 0;  // pixels, drawn inside the rectangle
  Fill fill;
  static PanelStyle Solid(Color c) { return {c, c, Color::Clear(), 0, {}}; }
  static PanelStyle Gradient(Color top, Color bottom) { return {top, bottom, Color::Clear(), 0, {}}; }
  PanelStyle& WithBorder(Color c, float width) { border = c; borderWidth = width; return *this; }
  PanelStyle& WithFill(Fill f) { fill = f; return *this; }
};

// A line of wrapped text: bytes [begin, end) of the source string (trailing spaces dropped).
struct TextLine {
  size_t begin = 0, end = 0;
  float width = 0;
};

// What was drawn since the last BeginFrame; counted with or without GL, so UI tests can check
// that a screen drew something without reading pixels.
struct Draw2DStats {
  int shapes = 0;   // panels, shadows, circles, rings, lines, polygons
  int images = 0;
  int glyphs = 0;   // visible glyphs of DrawText (emoji included)
  int batches = 0;  // GL draw calls of the last flush
  int keptPicture = 0;  // 1 when the last flush laid the kept picture over the frame
};

class Draw2D {
 public:
  Draw2D();
  ~Draw2D();
  Draw2D(const Draw2D&) = delete;
  Draw2D& operator=(const Draw2D&) = delete;

  // --- state. Push/Pop must balance within a frame (PK_ASSERT); BeginFrame resets the stacks.
  // Clip rectangle in the current coordinates (transformed, then intersected with the parent clip).
  void PushClip(Rect rect);
  void PopClip();
  // Scales everything drawn until PopTransform about `pivotPx` (pop-ins, a button's press scale).
  void PushScale(Vec2 pivotPx, float scale) { PushScale(pivotPx, Vec2{scale, scale}); }
  void PushScale(Vec2 pivotPx, Vec2 scale);
  void PushTranslate(Vec2 offsetPx);
  void PushRotate(Vec2 pivotPx, float degreesCounterClockwise);
  void PopTransform();
  // Multiplies the alpha of everything drawn (a fading CanvasGroup).
  void PushAlpha(float alpha);
  void PopAlpha();
  // Colour saturation of everything drawn: 0 = greyscale (locked shop tiles), 1 = as is.
  void PushSaturation(float saturation);
  void PopSaturation();

  // --- shapes (all anti-aliased)
  void DrawRoundedRect(Rect rect, float radius, const PanelStyle& style);
  void DrawRoundedRect(Rect rect, float radius, Color fill) { DrawRoundedRect(rect, radius, PanelStyle::Solid(fill)); }
  // A soft drop shadow: the rounded rect blurred by `softness` pixels each way. Draw it before the
  // panel, usually with rect offset a few pixels down.
  void DrawShadow(Rect rect, float radius, float softness, Color color);
  void DrawCircle(Vec2 center, float radius, Color color);
  // A ring (thickness inside the radius); an arc when sweepDegrees < 360 (start 0 = 3 o'clock,
  // counter-clockwise positive), with round ends when roundCaps.
  void DrawRing(Vec2 center, float radius, float thickness, Color color, float startDegrees = 0,
                float sweepDegrees = 360, bool roundCaps = false);
  // Thick segment with round caps (arrows, ticks, a gear's spokes).
  void DrawLine(Vec2 a, Vec2 b, float thickness, Color color);
  // Filled convex polygon (stars are two passes or triangles); points in either winding.
  // A view, not a vector: icons draw their shapes from arrays on the stack every frame.
  void DrawConvexPolygon(std::span<const Vec2> points, Color color);
  void DrawConvexPolygon(std::initializer_list<Vec2> points, Color color) {
    DrawConvexPolygon(std::span<const Vec2>(points.begin(), points.size()), color);
  }
  void DrawTriangle(Vec2 a, Vec2 b, Vec2 c, Color color);

  // --- images. uv: sub-rectangle of the texture, origin bottom left (0,0,1,1 = all of it).
  // Null texture draws a plain tinted rectangle. cornerRadius rounds the image's corners.
  void DrawImage(const Texture* texture, Rect rect, Color tint = Color::White(),
                 Rect uv = {0, 0, 1, 1}, Fill fill = {}, float cornerRadius = 0);

  // --- text. Single-line runs; the UI's rich text lays out runs itself with these.
  // `originPx` is the left end of the baseline. Returns the advance (pixels). Emoji (U+1F300 and
  // similar) are drawn in colour from Noto Color Emoji, keeping the text's alpha; every other
  // codepoint comes from DejaVu Sans (full Cyrillic). Missing glyphs draw as the font's box.
  float DrawText(std::string_view utf8, Vec2 originPx, float pixelSize, Color color,
                 FontStyle style = FontStyle::Regular);
  // Advance width of the run in pixels (kerning included). Works without GL.
  static float MeasureText(std::string_view utf8, float pixelSize, FontStyle style = FontStyle::Regular);
  static FontMetrics Metrics(float pixelSize, FontStyle style = FontStyle::Regular);
  // Greedy word wrap at spaces and after '-' ; '\n' forces a break; a word wider than maxWidth is
  // broken between characters. Never returns an empty list (an empty string gives one empty line).
  static std::vector<TextLine> WrapText(std::string_view utf8, float pixelSize, float maxWidth,
                                        FontStyle style = FontStyle::Regular);
  // Byte offset of the character boundary nearest to x pixels into the run (input-field caret).
  static size_t CaretIndexAt(std::string_view utf8, float pixelSize, float x,
                             FontStyle style = FontStyle::Regular);

  // --- frame (called by the Renderer; UI code does not call these)
  void BeginFrame(Vec2 screenPx);
  // Sends the recorded geometry to GL (when a context is attached) and clears it.
  void Flush();
  bool hasGpu() const;
  // A HUD that stands still is drawn once into a kept picture and only its changed areas again
  // (on by default; off draws every shape every frame, for comparing pictures).
  void SetKeepPicture(bool on);
  const Draw2DStats& stats() const;
  Vec2 screenSize() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pk
