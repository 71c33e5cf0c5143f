/*
 * Turns styled text runs into positioned draw runs inside a box. The text is cut into word, space
 * and break pieces, the pieces are gathered greedily into lines at one font size, and the lines
 * are then aligned and merged into the output. Cutting does not depend on the font size, so
 * shrinking to fit cuts once and repeats only the later stages. Pieces are views into the caller's
 * runs, which must stay unchanged while a layout is in progress.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

namespace pk {
namespace {

// A piece of a line: a word part, a space or a line break, from one run.
struct Piece {
  enum class Kind : uint8_t { Word, Space, Break } kind;
  size_t run;
  std::string_view text;
  // Stays 0 after splitting, because it depends on the font size; Wrapper::Run measures a copy of
  // the piece for each size tried.
  float width = 0;
  bool joinsNext = false;  // the word continues in the next piece (a style change mid-word)
};

struct Line {
  std::vector<Piece> pieces;
  float width = 0;
};

// Runs "ab" and "cd e" give Word ab, Word cd, Space, Word e, with ab joined to cd. An empty run
// adds no piece, so the words on either side of it still join.
void SplitPieces(const std::vector<TextRun>& runs, std::vector<Piece>& out) {
  out.clear();
  for (size_t r = 0; r < runs.size(); ++r) {
    std::string_view s = runs[r].text;
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '\n') {
        out.push_back({Piece::Kind::Break, r, s.substr(i, 1)});
        ++i;
      } else if (c == '\r') {
        ++i;
      } else if (c == ' ' || c == '\t') {
        size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
        out.push_back({Piece::Kind::Space, r, s.substr(i, j - i)});
        i = j;
      } else {
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' && s[j] != '\r') ++j;
        out.push_back({Piece::Kind::Word, r, s.substr(i, j - i)});
        i = j;
      }
    }
  }
  // A word is scanned to its end, so two Word pieces touch only across a run boundary or a dropped
  // '\r'. Writing k + 1 < size keeps an empty list from wrapping the unsigned index.
  for (size_t k = 0; k + 1 < out.size(); ++k)
    out[k].joinsNext = out[k].kind == Piece::Kind::Word && out[k + 1].kind == Piece::Kind::Word;
}

// The lines in use are the first `used` of `lines`: the rest keep their capacity for later.
struct Wrapper {
  const std::vector<TextRun>& runs;
  const TextMeasurer& m;
  float size;
  float maxWidth;
  bool wrap;
  std::vector<Line>& lines;
  std::vector<Piece>& word;
  size_t used = 0;

  float Measure(size_t run, std::string_view t) const { return m.Advance(t, size, runs[run].style); }

  // Needs an earlier NewLine: with used at 0 the index would wrap around.
  Line& Last() { return lines[used - 1]; }
  void Place(Piece p) {
    Last().pieces.push_back(p);
    Last().width += p.width;
  }
  // Clears the next line in place so its piece buffer is reused. Growing `lines` can move its
  // elements, so a reference from Last() must not be kept across this call.
  void NewLine() {
    if (used == lines.size()) lines.emplace_back();
    lines[used].pieces.clear();
    lines[used].width = 0;
    ++used;
  }

  // A word wider than the whole box is broken between characters.
  void PlaceLongWord(Piece p) {
    std::string_view rest = p.text;
    while (!rest.empty()) {
      size_t take = 0;
      float w = 0;
      while (take < rest.size()) {
        size_t n = Utf8CharLength(rest, take);
        float nw = Measure(p.run, rest.substr(0, take + n));
        // take > 0 lets the first character through even when it does not fit, so each pass makes
        // progress. With a width of 25 and characters 10 wide, "abcde" becomes ab, cd, e.
        if (take > 0 && Last().width + nw > maxWidth) break;
        take += n;
        w = nw;
      }
      Place({Piece::Kind::Word, p.run, rest.substr(0, take), w});
      rest = rest.substr(take);
      // Only when text is left, so what follows the word can share its last line.
      if (!rest.empty()) NewLine();
    }
  }

  void Run(const std::vector<Piece>& pieces) {
    for (size_t k = 0; k < pieces.size();) {
      const Piece& p = pieces[k];
      if (p.kind == Piece::Kind::Break) {
        NewLine();
        ++k;
        continue;
      }
      if (p.kind == Piece::Kind::Space) {
        // When wrapping, spaces at the start of a line are dropped. Other spaces are placed
        // without a width check: they never cause a wrap themselves and are trimmed if they end
        // the line.
        if (!Last().pieces.empty() || !wrap) Place({p.kind, p.run, p.text, Measure(p.run, p.text)});
        ++k;
        continue;
      }
      // A word and the pieces glued to it move to the next line together.
      size_t end = k;
      float wordWidth = 0;
      word.clear();
      // The whole glued word is measured before anything is placed, so a style change in mid-word
      // cannot become a wrap point.
      do {
        Piece q = pieces[end];
        q.width = Measure(q.run, q.text);
        wordWidth += q.width;
        word.push_back(q);
      } while (pieces[end++].joinsNext && end < pieces.size());
      // With a width of 100, a line at 70 and a word of 40 make 110, so the word moves down. The
      // check for an empty line avoids leaving a blank one above a word that is too wide by
      // itself.
      if (wrap && Last().width + wordWidth > maxWidth && !Last().pieces.empty()) {
        TrimTrailingSpace(Last());
        NewLine();
      }
      if (wrap && wordWidth > maxWidth) {
        for (const Piece& q : word) PlaceLongWord(q);
      } else {
        for (const Piece& q : word) Place(q);
      }
      k = end;
    }
  }

  static void TrimTrailingSpace(Line& line) {
    while (!line.pieces.empty() && line.pieces.back().kind == Piece::Kind::Space) {
      // The width must shrink with the pieces, as centre and right alignment are computed from it.
      line.width -= line.pieces.back().width;
      line.pieces.pop_back();
    }
  }
};

struct Scratch {
  std::vector<Piece> pieces, word;
  std::vector<Line> lines;
  TextLayout trial;
};

void LayoutAtSize(const std::vector<TextRun>& runs, const std::vector<Piece>& pieces, const TextLayoutSettings& s,
                  float size, const TextMeasurer& m, Scratch& scratch, TextLayout& out) {
  Wrapper w{runs, m, size, std::max(1.0f, s.width), s.wrap, scratch.lines, scratch.word};
  // Opens the first line before any piece is placed, so empty text still counts as one line and
  // gets a caret.
  w.NewLine();
  w.Run(pieces);
  const size_t lineCount = w.used;
  if (s.wrap)
    for (size_t li = 0; li < lineCount; ++li) Wrapper::TrimTrailingSpace(w.lines[li]);

  FontMetrics fm = m.Metrics(size, FontStyle::Regular);
  float lineStep = fm.lineHeight * s.lineSpacing;
  size_t placed = 0;  // out.runs in use; the rest are dropped at the end
  out.fontSize = size;
  out.lineCount = static_cast<int>(lineCount);
  // Line spacing counts only between lines: ascender 20, descender 5, step 30 and three lines give
  // 25 + 60 = 85.
  out.textHeight = fm.ascender + fm.descender + lineStep * (out.lineCount - 1);
  out.textWidth = 0;
  for (size_t li = 0; li < lineCount; ++li) out.textWidth = std::max(out.textWidth, w.lines[li].width);
  // Half a pixel of slack absorbs rounding: a box 100 high accepts 100.5. Width counts only
  // without wrapping.
  out.overflows = out.textHeight > s.height + 0.5f || (!s.wrap && out.textWidth > s.width + 0.5f);
  out.caretX = out.caretTop = out.caretBottom = 0;

  float top = 0;
  // Goes negative when the text is taller than the box, so it then sticks out evenly above and
  // below.
  if (s.valign == TextVAlign::Middle) top = (s.height - out.textHeight) * 0.5f;
  else if (s.valign == TextVAlign::Bottom) top = s.height - out.textHeight;
  // Whole pixels keep the glyphs crisp.
  top = std::round(top);

  for (size_t li = 0; li < lineCount; ++li) {
    const Line& l = w.lines[li];
    float x = 0;
    if (s.align == TextAlign::Center) x = (s.width - l.width) * 0.5f;
    else if (s.align == TextAlign::Right) x = s.width - l.width;
    x = std::round(x);
    // Each baseline is rounded from the exact sum, so errors do not build up: a first baseline of
    // 20 and a step of 18.5 give 20, 39, 57.
    float baseline = std::round(top + fm.ascender + lineStep * li);
    for (const Piece& p : l.pieces) {
      const TextRun& r = runs[p.run];
      // Consecutive pieces of one run become one draw call.
      if (placed > 0) {
        PlacedRun& last = out.runs[placed - 1];
        // Source runs that look alike merge too. The colour is compared only when it is in use,
        // and the x test makes sure the piece starts where the last run ended.
        if (last.baseline == baseline && last.style == r.style && last.colored == r.colored &&
            (!r.colored || last.color == r.color) && std::fabs(last.x + last.width - x) < 0.01f) {
          last.text.append(p.text);
          last.width += p.width;
          x += p.width;
          continue;
        }
      }
      if (placed == out.runs.size()) out.runs.emplace_back();
      // The slot may hold a run from an earlier layout, so every field of it has to be assigned
      // below.
      PlacedRun& run = out.runs[placed++];
      run.text.assign(p.text);  // into the string's own buffer when it has grown enough
      run.x = x;
      run.baseline = baseline;
      run.width = p.width;
      run.style = r.style;
      run.colored = r.colored;
      run.color = r.color;
      x += p.width;
    }
    // x now stands after the last piece, or at the aligned start if the line is empty.
    if (li + 1 == lineCount) {
      out.caretX = x;
      out.caretTop = baseline - fm.ascender;
      out.caretBottom = baseline + fm.descender;
    }
  }
  out.runs.resize(placed);
}

}  // namespace

struct TextLayoutScratch::Buffers : Scratch {};

TextLayoutScratch::TextLayoutScratch() : buffers(std::make_unique<Buffers>()) {}
// Defined here because Buffers is incomplete in the header, and unique_ptr needs the full type to
// delete it.
TextLayoutScratch::~TextLayoutScratch() = default;

void LayoutText(const std::vector<TextRun>& runs, const TextLayoutSettings& s, const TextMeasurer& m, TextLayout& out,
                TextLayoutScratch& scratch) {
  Scratch& b = *scratch.buffers;
  SplitPieces(runs, b.pieces);
  float size = std::max(1.0f, s.fontSize);
  LayoutAtSize(runs, b.pieces, s, size, m, b, out);
  if (!s.bestFit || !out.overflows) return;
  // Largest whole pixel size that fits, by bisection between the minimum and the given size.
  float lo = std::min(std::max(1.0f, s.minFontSize), size), hi = size;
  // The smallest size goes first: if even that overflows, its layout is the result and no other
  // size is tried.
  LayoutAtSize(runs, b.pieces, s, lo, m, b, out);
  if (out.overflows) return;
  while (hi - lo > 1) {
    float mid = std::floor((lo + hi) * 0.5f);
    LayoutAtSize(runs, b.pieces, s, mid, m, b, b.trial);
    if (b.trial.overflows) {
      hi = mid;
    } else {
      lo = mid;
      // Keeps the fitting layout without copying and leaves the old buffers for the next trial.
      std::swap(out, b.trial);
    }
  }
}

TextLayout LayoutText(const std::vector<TextRun>& runs, const TextLayoutSettings& s, const TextMeasurer& m) {
  TextLayoutScratch scratch;
  TextLayout out;
  LayoutText(runs, s, m, out, scratch);
  return out;
}

}  // namespace pk
