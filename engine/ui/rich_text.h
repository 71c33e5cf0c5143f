#pragma once
// Rich-text tags in texts shown to the player: <color=#RRGGBB>, <color=#RRGGBBAA>, <color=red>,
// <b>, <i> and their closing tags. Texts come from designers, the phrase book and the chat, so
// the parser never fails: a tag that is unknown, malformed or not properly closed is shown as
// plain text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw2d.h"

namespace pk {

// FontStyle (Regular, Bold, Italic, BoldItalic) comes from the renderer's text drawing.

inline FontStyle MakeFontStyle(bool bold, bool italic) {
  return static_cast<FontStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}
inline bool IsBold(FontStyle s) { return (static_cast<int>(s) & 1) != 0; }
inline bool IsItalic(FontStyle s) { return (static_cast<int>(s) & 2) != 0; }

struct TextRun {
  std::string text;
  FontStyle style = FontStyle::Regular;
  bool colored = false;  // false: drawn in the text's own colour
  Color color;
  bool operator==(const TextRun&) const = default;
};

// Splits `text` into runs of one style. With `richText` false the whole text is one plain run.
std::vector<TextRun> ParseRichText(std::string_view text, bool richText = true);
// "#RGB", "#RRGGBB", "#RRGGBBAA" or a colour name ("red", "white", ...).
bool ParseColorValue(std::string_view value, Color& out);
// The text without its (valid) tags, as the player reads it.
std::string StripRichText(std::string_view text);

// UTF-8 helpers for text editing. Invalid bytes count as one character each. They live in a
// namespace of their own: common/ has helpers of the same names with stricter rules, and both
// can be linked into one program.
namespace rich {
size_t Utf8Length(std::string_view s);
// Byte offset of the last character's start (s.size() when empty).
size_t Utf8LastCharStart(std::string_view s);
// The first `maxChars` characters.
std::string_view Utf8Prefix(std::string_view s, size_t maxChars);
// The length in bytes of the character starting at s[i] (1 for an invalid byte).
size_t Utf8CharLength(std::string_view s, size_t i);
}  // namespace rich
using rich::Utf8CharLength;
using rich::Utf8LastCharStart;
using rich::Utf8Length;
using rich::Utf8Prefix;

}  // namespace pk
