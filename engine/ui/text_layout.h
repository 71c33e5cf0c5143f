#pragma once
// Lays styled runs out in a box: word wrap, explicit line breaks, alignment, shrinking to fit.
// Pure maths over a measuring interface, so it is tested without a GL context; the Text
// component feeds it the renderer's font metrics.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw2d.h"
#include "engine/ui/rich_text.h"

namespace pk {

enum class TextAlign : uint8_t { Left, Center, Right };
enum class TextVAlign : uint8_t { Top, Middle, Bottom };

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual float Advance(std::string_view utf8, float pixelSize, FontStyle style) const = 0;
  virtual FontMetrics Metrics(float pixelSize, FontStyle style) const = 0;
};

struct TextLayoutSettings {
  float width = 0, height = 0;  // the box, pixels
  float fontSize = 24;          // pixels
  TextAlign align = TextAlign::Left;
  TextVAlign valign = TextVAlign::Top;
  bool wrap = true;
  float lineSpacing = 1;
  // Shrink the font (down to minFontSize) until the text fits the box.
  bool bestFit = false;
  float minFontSize = 10;
};

struct PlacedRun {
  std::string text;
  float x = 0;         // from the box's left edge
  float baseline = 0;  // from the box's top edge, downwards
  float width = 0;
  FontStyle style = FontStyle::Regular;
  bool colored = false;
  Color color;
};

struct TextLayout {
  std::vector<PlacedRun> runs;
  float fontSize = 0;    // after shrinking
  float textWidth = 0;   // the widest line
  float textHeight = 0;  // all lines
  int lineCount = 0;
  bool overflows = false;  // taller (or, unwrapped, wider) than the box
  // Where a caret after the last character goes: x, and the top and bottom of its line.
  float caretX = 0, caretTop = 0, caretBottom = 0;
};

// Measures with the renderer's fonts (FreeType; works without GL).
class Draw2DMeasurer final : public TextMeasurer {
 public:
  float Advance(std::string_view utf8, float pixelSize, FontStyle style) const override {
    return Draw2D::MeasureText(utf8, pixelSize, style);
  }
  FontMetrics Metrics(float pixelSize, FontStyle style) const override { return Draw2D::Metrics(pixelSize, style); }
};

TextLayout LayoutText(const std::vector<TextRun>& runs, const TextLayoutSettings& settings, const TextMeasurer& measurer);

// The buffers a layout works in, kept by whoever lays the same text out again and again (a
// counter, a score), so that once they have grown a new layout allocates nothing.
class TextLayoutScratch {
 public:
  TextLayoutScratch();
  ~TextLayoutScratch();
  TextLayoutScratch(const TextLayoutScratch&) = delete;
  TextLayoutScratch& operator=(const TextLayoutScratch&) = delete;
  struct Buffers;
  std::unique_ptr<Buffers> buffers;
};
// The same layout into `out`, reusing its runs and the scratch buffers.
void LayoutText(const std::vector<TextRun>& runs, const TextLayoutSettings& settings, const TextMeasurer& measurer,
                TextLayout& out, TextLayoutScratch& scratch);

}  // namespace pk
