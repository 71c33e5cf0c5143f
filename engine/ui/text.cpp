/*
 * Lays out labels in screen pixels and draws them under a scale that leads back to canvas units.
 * Draw gets its layout from LayoutFor, which rebuilds it only when the text, pixel size, box or
 * settings hash differ from the cached ones. The Preferred methods bypass that cache and measure
 * at scale 1, so their results are in canvas units. The cache is mutable state changed by const
 * methods: a returned layout reference holds its contents until the label is next laid out.
 */
#include "engine/ui/text.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/render/draw2d.h"

namespace pk {
namespace {

// Styles only add up: an italic run in a bold label is bold italic, and no tag can remove the
// label's own style.
FontStyle Combine(FontStyle base, FontStyle run) {
  return MakeFontStyle(IsBold(base) || IsBold(run), IsItalic(base) || IsItalic(run));
}

TextLayoutSettings MakeSettings(const Text& t, float pixelSize, float width, float height, float k) {
  TextLayoutSettings s;
  s.width = width;
  s.height = height;
  s.fontSize = pixelSize;
  s.align = t.align;
  s.valign = t.valign;
  s.wrap = t.wrap;
  s.lineSpacing = t.lineSpacing;
  s.bestFit = t.bestFit;
  // Scaled like the font size: a minimum of 12 at k = 1.5 is 18 pixels.
  s.minFontSize = std::max(1.0f, std::round(t.minFontSize * k));
  return s;
}

std::vector<TextRun> StyledRuns(const Text& t) {
  std::vector<TextRun> runs = ParseRichText(t.text, t.richText);
  if (t.fontStyle != FontStyle::Regular)
    for (auto& r : runs) r.style = Combine(t.fontStyle, r.style);
  return runs;
}

// The same into `runs`. A text without tags is one run, copied into the run's own buffer.
void StyledRunsInto(const Text& t, std::vector<TextRun>& runs) {
  if (t.richText && t.text.find('<') != std::string::npos) {
    runs = StyledRuns(t);
    return;
  }
  // Keeping one element keeps its string's capacity for the assign below. Each field is set again,
  // since the run may hold values from an earlier tagged text.
  runs.resize(t.text.empty() ? 0 : 1);
  if (runs.empty()) return;
  TextRun& r = runs[0];
  r.text.assign(t.text);
  r.style = t.fontStyle;
  r.colored = false;
  r.color = Color();
}

}  // namespace

uint64_t Text::SettingsHash() const {
  // Cheap fingerprint of everything besides the text and the box that changes the layout.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  // A new field that affects the layout has to be mixed in here, or changing it would leave the
  // old layout in use. Label colour and shadow are absent because Draw reads them afresh.
  mix(&fontSize, sizeof fontSize);
  mix(&fontStyle, sizeof fontStyle);
  mix(&align, sizeof align);
  mix(&valign, sizeof valign);
  mix(&wrap, sizeof wrap);
  mix(&richText, sizeof richText);
  mix(&bestFit, sizeof bestFit);
  mix(&minFontSize, sizeof minFontSize);
  mix(&lineSpacing, sizeof lineSpacing);
  return h;
}

const TextLayout& Text::LayoutFor(const UiNode& node) const {
  float k = node.PixelScale();
  if (k <= 1e-6f) k = 1;
  // Whole pixel sizes keep the glyph cache small while screens pop in.
  float pixelSize = std::max(1.0f, std::round(fontSize * k)), width = node.rect.w * k, height = node.rect.h * k;
  uint64_t settings = SettingsHash();
  // Compared field by field: building a key would copy the text, an allocation every frame.
  if (cacheValid_ && cacheKey_.text == text && cacheKey_.pixelSize == pixelSize && cacheKey_.width == width &&
      cacheKey_.height == height && settings == cacheSettings_)
    return cache_;
  Draw2DMeasurer measurer;
  StyledRunsInto(*this, runs_);
  LayoutText(runs_, MakeSettings(*this, pixelSize, width, height, k), measurer, cache_, scratch_);
  cacheKey_.text.assign(text);
  cacheKey_.pixelSize = pixelSize;
  cacheKey_.width = width;
  cacheKey_.height = height;
  cacheSettings_ = settings;
  cacheValid_ = true;
  return cache_;
}

float Text::PreferredHeight(float width) const {
  Draw2DMeasurer measurer;
  TextLayoutSettings s = MakeSettings(*this, fontSize, width, 1e9f, 1);
  // The height is practically unlimited here, and shrinking to fit is off so that the result
  // describes the full font size.
  s.bestFit = false;
  return LayoutText(StyledRuns(*this), s, measurer).textHeight;
}

float Text::PreferredWidth() const {
  Draw2DMeasurer measurer;
  TextLayoutSettings s = MakeSettings(*this, fontSize, 1e9f, 1e9f, 1);
  // Without wrapping, only line breaks in the text itself end a line.
  s.wrap = false;
  s.bestFit = false;
  return LayoutText(StyledRuns(*this), s, measurer).textWidth;
}

void Text::Draw(Draw2D& draw, const UiNode& node) const {
  const Rect& r = node.rect;
  if (r.w <= 0 || r.h <= 0) return;
  Color base = FinalColor(node);
  if (base.a <= 0.001f) return;
  // An empty label still has to be drawn when it carries the caret.
  if (text.empty() && !showCaret) return;
  float k = node.PixelScale();
  if (k <= 1e-6f) return;
  const TextLayout& lay = LayoutFor(node);

  // Work in pixels from the rectangle's top-left corner, snapped to whole screen pixels.
  Vec2 topLeft{r.x, r.y + r.h};
  const Affine2& m = node.toScreen;
  if (m.IsAxisAligned()) {
    Vec2 s = m.Apply(topLeft);
    Vec2 snapped{std::round(s.x), std::round(s.y)};
    // The rounding offset is in pixels, so it is divided by the scale: a corner at 10.4 with m.a =
    // 2 moves by -0.4 / 2 = -0.2 canvas units. Rotated labels are left unsnapped.
    topLeft = {topLeft.x + (snapped.x - s.x) / m.a, topLeft.y + (snapped.y - s.y) / m.d};
  }
  float shift = 0;
  bool clip = false;
  if (keepEndVisible && lay.textWidth > r.w * k) {
    // Moves the line left until the caret fits: with 200 pixels and caretX 260 the shift is 200 -
    // 4 - 260 = -64, which puts the text end at 196 and leaves 4 pixels for the caret. The minimum
    // with 0 keeps it from moving right.
    shift = std::min(0.0f, r.w * k - 4 - lay.caretX);
    clip = true;
  }
  if (clip || (lay.overflows && !wrap && !bestFit)) {
    draw.PushClip(r);
    clip = true;
  }
  draw.PushTranslate(topLeft);
  draw.PushScale({0, 0}, 1.0f / k);
  // In here one unit is one screen pixel and y grows up: baseline b is at y = -b.
  for (const PlacedRun& run : lay.runs) {
    // A tag's colour replaces the label's but takes its alpha too, so coloured words fade with the
    // rest.
    Color c = run.colored ? Color{run.color.r, run.color.g, run.color.b, run.color.a * base.a} : base;
    Vec2 origin{run.x + shift, -run.baseline};
    if (shadowColor.a > 0) {
      Color sc = shadowColor;
      sc.a *= c.a;
      // The offset is in canvas units and this space is in pixels, hence the factor k.
      draw.DrawText(run.text, {origin.x + shadowOffset.x * k, origin.y + shadowOffset.y * k}, lay.fontSize, sc, run.style);
    }
    draw.DrawText(run.text, origin, lay.fontSize, c, run.style);
  }
  if (showCaret) {
    float x = lay.caretX + shift + 1;
    float top = lay.caretTop, bottom = lay.caretBottom;
    float w = std::max(2.0f, std::round(lay.fontSize * 0.08f));
    Color cc = caretColor;
    // The caret fades with the node but ignores the label's own colour and alpha.
    cc.a *= node.alpha;
    draw.DrawRoundedRect({x, -bottom, w, bottom - top}, w * 0.5f, cc);
  }
  // Undoes the scale, then the translation, and last the clip, which was pushed before both.
  draw.PopTransform();
  draw.PopTransform();
  if (clip) draw.PopClip();
}

void Text::Dump(nlohmann::json& out) const { out["text"] = text; }

}  // namespace pk
