// Text layout: wrapping, breaks, alignment and shrinking, with a monospaced stand-in for the font
// so positions are exact numbers.
#include <gtest/gtest.h>

#include "engine/ui/rich_text.h"
#include "engine/ui/text_layout.h"

namespace pk {
namespace {

// Every character is half the pixel size wide; bold ones a little wider.
class MonoMeasurer final : public TextMeasurer {
 public:
  // Counts characters, not bytes, so Cyrillic measures like Latin: "abcd" and "игра" are both 40
  // wide at size 20, or 48 in bold.
  float Advance(std::string_view s, float px, FontStyle style) const override {
    return Utf8Length(s) * px * (IsBold(style) ? 0.6f : 0.5f);
  }
  // Ascent, descent and line height: 16, 4 and 24 at size 20. The expected baselines and heights
  // below are built from these.
  FontMetrics Metrics(float px, FontStyle) const override { return {px * 0.8f, px * 0.2f, px * 1.2f}; }
};

std::vector<std::string> Lines(const TextLayout& lay) {
  std::vector<std::string> lines;
  // -1 stands for no line yet, so the first run opens one before lines.back() is used. Runs of one
  // line share the same baseline value, which is why an exact float comparison is enough. A line
  // without runs leaves no trace here; lineCount has to be checked for that.
  float baseline = -1;
  for (auto& r : lay.runs) {
    if (r.baseline != baseline) lines.emplace_back();
    baseline = r.baseline;
    lines.back() += r.text;
  }
  return lines;
}

// Lays out with nothing carried over from an earlier call, which makes it the reference for the
// buffer reuse test at the end.
TextLayout Lay(std::string_view text, TextLayoutSettings s) {
  return LayoutText(ParseRichText(text), s, MonoMeasurer{});
}

TEST(TextLayout, WrapsAtSpacesAndHonoursLineBreaks) {
  TextLayoutSettings s;
  s.width = 100;  // 10 characters at size 20
  s.height = 500;
  s.fontSize = 20;
  TextLayout lay = Lay("Ну что, тебе понравилась\nигра?))", s);
  // "Ну что, тебе" would be 12 characters, so it wraps at the space. "понравилась" has 11 and fits
  // on no line: it first moves to a line of its own and is then cut after ten.
  EXPECT_EQ(Lines(lay), (std::vector<std::string>{"Ну что,", "тебе", "понравилас", "ь", "игра?))"}));
  EXPECT_EQ(lay.lineCount, 5);
  // The first line counts ascent plus descent, 20, and the four after it a line height of 24,
  // giving 116.
  EXPECT_FLOAT_EQ(lay.textHeight, 16 + 4 + 24 * 4);
}

TEST(TextLayout, StyledRunsStayTogetherInOneWord) {
  TextLayoutSettings s;
  // Seven characters fit. "abcd cd" is exactly seven, so wrapping run by run would leave "cd" on
  // the first line; the word "cdef" is measured whole and moves down. "cdef gh" fills the width
  // exactly and still fits.
  s.width = 70;
  s.height = 500;
  s.fontSize = 20;
  TextLayout lay = Lay("abcd <color=red>cd</color>ef gh", s);
  ASSERT_EQ(Lines(lay), (std::vector<std::string>{"abcd", "cdef gh"}));
  // "cd" is coloured, "ef" is not, both on the second line, side by side.
  ASSERT_GE(lay.runs.size(), 3u);
  EXPECT_TRUE(lay.runs[1].colored);
  EXPECT_EQ(lay.runs[1].text, "cd");
  // Two characters of 10 each separate the starts of the runs.
  EXPECT_FLOAT_EQ(lay.runs[2].x, lay.runs[1].x + 20);
}

struct AlignCase {
  TextAlign align;
  TextVAlign valign;
  // Measured from the box's left and top edges. The free width of 60 gives x = 0, 30 or 60; the
  // free height of 40 puts the text's top at 0, 20 or 40, and adding the ascent of 16 gives the
  // baselines.
  float x, baseline;
};

TEST(TextLayout, AlignsInTheBox) {
  // "abcd" at size 20: 40 wide, 20 tall (16 above the baseline) in a 100 x 60 box.
  for (const AlignCase& c : {AlignCase{TextAlign::Left, TextVAlign::Top, 0, 16},
                             AlignCase{TextAlign::Center, TextVAlign::Middle, 30, 36},
                             AlignCase{TextAlign::Right, TextVAlign::Bottom, 60, 56}}) {
    TextLayoutSettings s;
    s.width = 100;
    s.height = 60;
    s.fontSize = 20;
    s.align = c.align;
    s.valign = c.valign;
    TextLayout lay = Lay("abcd", s);
    ASSERT_EQ(lay.runs.size(), 1u);
    EXPECT_FLOAT_EQ(lay.runs[0].x, c.x);
    EXPECT_FLOAT_EQ(lay.runs[0].baseline, c.baseline);
    // The caret stands after the last character, four advances of 10 from the start.
    EXPECT_FLOAT_EQ(lay.caretX, c.x + 40);
  }
}

TEST(TextLayout, BestFitShrinksToTheLargestSizeThatFits) {
  TextLayoutSettings s;
  s.width = 100;
  s.height = 30;
  s.fontSize = 40;
  s.bestFit = true;
  s.minFontSize = 8;
  TextLayout lay = Lay("один два три", s);
  EXPECT_FALSE(lay.overflows);
  EXPECT_LT(lay.fontSize, 40);
  // One pixel larger would not fit.
  TextLayoutSettings bigger = s;
  bigger.bestFit = false;
  bigger.fontSize = lay.fontSize + 1;
  // At size 16 the twelve characters take 96 of the 100 on one line. At 17 they take 102, wrap to
  // two lines and need 17 + 20.4 = 37.4 of the 30 in height.
  EXPECT_TRUE(Lay("один два три", bigger).overflows);
}

TEST(TextLayout, BestFitStopsAtTheMinimum) {
  TextLayoutSettings s;
  s.width = 10;
  s.height = 5;
  s.fontSize = 40;
  s.bestFit = true;
  s.minFontSize = 12;
  TextLayout lay = Lay("слишком много текста для такой коробки", s);
  // Even one character at size 12 is taller than the box, so the search ends at the minimum and
  // reports the overflow instead of shrinking further.
  EXPECT_FLOAT_EQ(lay.fontSize, 12);
  EXPECT_TRUE(lay.overflows);
}

TEST(TextLayout, UnwrappedTextStaysOnOneLineAndReportsOverflow) {
  TextLayoutSettings s;
  s.width = 50;
  s.height = 100;
  s.fontSize = 20;
  s.wrap = false;
  TextLayout lay = Lay("длинная строка без переноса", s);
  // 27 characters need 270 of the 50 available, and the spaces are not used as breaks.
  EXPECT_EQ(lay.lineCount, 1);
  EXPECT_TRUE(lay.overflows);
}

TEST(TextLayout, EmptyTextStillPlacesTheCaret) {
  TextLayoutSettings s;
  s.width = 100;
  s.height = 40;
  s.fontSize = 20;
  s.align = TextAlign::Center;
  TextLayout lay = Lay("", s);
  EXPECT_TRUE(lay.runs.empty());
  // With no runs to measure from, the caret takes the place where centred text would start, and it
  // keeps a height.
  EXPECT_FLOAT_EQ(lay.caretX, 50);
  EXPECT_GT(lay.caretBottom, lay.caretTop);
}

void ExpectSameLayout(const TextLayout& a, const TextLayout& b) {
  EXPECT_EQ(Lines(a), Lines(b));
  // ASSERT leaves this function before the loop can index past the shorter list.
  ASSERT_EQ(a.runs.size(), b.runs.size());
  for (size_t i = 0; i < a.runs.size(); ++i) {
    EXPECT_FLOAT_EQ(a.runs[i].x, b.runs[i].x);
    EXPECT_FLOAT_EQ(a.runs[i].baseline, b.runs[i].baseline);
    EXPECT_EQ(a.runs[i].colored, b.runs[i].colored);
  }
  EXPECT_FLOAT_EQ(a.fontSize, b.fontSize);
  EXPECT_FLOAT_EQ(a.textWidth, b.textWidth);
  EXPECT_FLOAT_EQ(a.textHeight, b.textHeight);
  EXPECT_EQ(a.lineCount, b.lineCount);
  EXPECT_EQ(a.overflows, b.overflows);
  EXPECT_FLOAT_EQ(a.caretX, b.caretX);
  EXPECT_FLOAT_EQ(a.caretTop, b.caretTop);
}

// A text laid out again and again in the same buffers (a counter) keeps nothing of the last
// layout: long after short, short after long, wrapped after best-fit, empty after all.
TEST(TextLayout, LayingOutAgainInTheSameBuffersGivesAFreshLayout) {
  TextLayoutSettings wide;
  wide.width = 100;
  wide.height = 500;
  wide.fontSize = 20;
  TextLayoutSettings fit = wide;
  fit.height = 30;
  fit.bestFit = true;
  fit.minFontSize = 8;
  const struct {
    const char* text;
    const TextLayoutSettings* s;
  } sequence[] = {
      {"Ну что, тебе понравилась\nигра?))", &wide},
      {"1", &wide},
      {"abcd <color=red>cd</color>ef gh", &fit},
      {"длинная строка, которая не влезает в рамку", &fit},
      {"Считаю овец: 12", &wide},
      {"", &wide},
      {"a b c d e f g h i j k l m n", &wide},
  };
  // Declared outside the loop on purpose: new buffers for each step would leave nothing to carry
  // over, and the comparison would prove nothing.
  TextLayout out;
  TextLayoutScratch scratch;
  for (const auto& step : sequence) {
    SCOPED_TRACE(step.text);
    std::vector<TextRun> runs = ParseRichText(step.text);
    LayoutText(runs, *step.s, MonoMeasurer{}, out, scratch);
    ExpectSameLayout(out, Lay(step.text, *step.s));
  }
}

}  // namespace
}  // namespace pk
