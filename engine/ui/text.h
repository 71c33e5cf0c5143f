#pragma once
// A text label: UTF-8 with rich-text tags, wrapped and aligned in its rectangle, optionally
// shrunk to fit. Drawn at the screen's real pixel size so the glyphs stay crisp at any window
// size.
#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/text_layout.h"

namespace pk {

class Text final : public Graphic {
 public:
  Text() { raycastTarget = false; }  // labels let taps through to their button

  std::string text;
  float fontSize = 28;  // canvas units
  FontStyle fontStyle = FontStyle::Regular;
  TextAlign align = TextAlign::Center;
  TextVAlign valign = TextVAlign::Middle;
  bool wrap = true;
  bool richText = true;
  bool bestFit = false;
  float minFontSize = 12;
  float lineSpacing = 1;
  // A soft drop shadow under the glyphs (legible over the 3D scene). Clear: none.
  Color shadowColor = Color::Clear();
  Vec2 shadowOffset{0, -2};

  // --- used by InputField
  bool showCaret = false;
  Color caretColor = Color::Hex(0x5B4A8A);
  // Keep the end of an unwrapped line visible (and clip it to the rectangle) when it is too long.
  bool keepEndVisible = false;

  void SetText(std::string value) { text = std::move(value); }

  void Draw(Draw2D& draw, const UiNode& node) const override;
  std::string TypeName() const override { return "Text"; }
  void Dump(nlohmann::json& out) const override;

  // The layout at the node's pixel scale (cached until text or box change). Pixel units.
  const TextLayout& LayoutFor(const UiNode& node) const;
  // Height the text needs at a given width (canvas units), e.g. to size chat bubbles.
  float PreferredHeight(float width) const;
  float PreferredWidth() const;

 private:
  struct CacheKey {
    std::string text;
    float pixelSize = 0, width = 0, height = 0;
    bool operator==(const CacheKey&) const = default;
  };
  mutable CacheKey cacheKey_;
  mutable TextLayout cache_;
  mutable bool cacheValid_ = false;
  mutable uint64_t cacheSettings_ = 0;
  // Kept for the next layout: a text that changes often (a counter, a score) is laid out again
  // in these buffers, with no allocation once they have grown.
  mutable std::vector<TextRun> runs_;
  mutable TextLayoutScratch scratch_;
  uint64_t SettingsHash() const;
};

}  // namespace pk
