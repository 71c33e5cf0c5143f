/*
 * Turns tagged text into styled runs in three passes: Tokenize splits out recognised tags,
 * MatchTags pairs them, and ParseRichText walks the tokens with the current style, emitting
 * unpaired tags as text. Tokens hold views into the source string, which must outlive them; the
 * runs own their text. The UTF-8 helpers at the end step over at least one byte per character, so
 * their scans end on broken input too.
 */
#include "engine/ui/rich_text.h"

#include <cctype>

namespace pk {
namespace {

enum class TagType : uint8_t { Bold, Italic, Color };

struct Token {
  enum class Kind : uint8_t { Text, Open, Close } kind = Kind::Text;
  TagType tag = TagType::Bold;
  Color color;
  std::string_view raw;  // the source text (shown as is when the tag is not matched)
  bool matched = false;
};

std::string Lower(std::string_view s) {
  std::string r(s);
  // The cast matters because tolower is undefined for negative values, which UTF-8 bytes become
  // where char is signed.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the inside of "<...>". False when it is not a tag we know.
bool ParseTag(std::string_view body, Token& t) {
  std::string b = Lower(body);
  if (b == "b" || b == "i") {
    t.kind = Token::Kind::Open;
    t.tag = b == "b" ? TagType::Bold : TagType::Italic;
    return true;
  }
  if (b == "/b" || b == "/i" || b == "/color") {
    t.kind = Token::Kind::Close;
    t.tag = b == "/b" ? TagType::Bold : b == "/i" ? TagType::Italic : TagType::Color;
    return true;
  }
  if (b.rfind("color=", 0) == 0) {
    std::string_view v = body.substr(6);
    // Quotes are removed only as an equal pair. A value such as "red' keeps both, fails the colour
    // lookup, and the tag stays text.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    if (!ParseColorValue(v, t.color)) return false;
    t.kind = Token::Kind::Open;
    t.tag = TagType::Color;
    return true;
  }
  return false;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  size_t textStart = 0, i = 0;
  auto flushText = [&](size_t end) {
    if (end > textStart) tokens.push_back({Token::Kind::Text, TagType::Bold, {}, s.substr(textStart, end - textStart)});
  };
  while (i < s.size()) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    size_t close = s.find('>', i + 1);
    size_t nextOpen = s.find('<', i + 1);
    Token t;
    // Another '<' before the '>' means this one starts no tag: in "a < b <b>" the first is passed
    // over as text and the scan reaches the second.
    if (close != std::string_view::npos && (nextOpen == std::string_view::npos || nextOpen > close) &&
        ParseTag(s.substr(i + 1, close - i - 1), t)) {
      // The text before the tag must be pushed before `textStart` moves past it, to keep the
      // tokens in source order.
      flushText(i);
      t.raw = s.substr(i, close - i + 1);
      tokens.push_back(t);
      i = close + 1;
      textStart = i;
    } else {
      ++i;  // a lone '<' is text
    }
  }
  flushText(s.size());
  return tokens;
}

// Pairs opening and closing tags. A closing tag closes the nearest open tag of its type; tags
// opened inside it and left open, stray closing tags and tags never closed stay unmatched.
void MatchTags(std::vector<Token>& tokens) {
  // Indexes of the tags still open, innermost last.
  std::vector<size_t> stack;
  for (size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (t.kind == Token::Kind::Open) {
      stack.push_back(i);
    } else if (t.kind == Token::Kind::Close) {
      for (size_t k = stack.size(); k-- > 0;) {
        if (tokens[stack[k]].tag == t.tag) {
          tokens[stack[k]].matched = true;
          t.matched = true;
          // Drops the matched tag and whatever was opened inside it. In "<b><i>x</b></i>" the
          // "</b>" matches at k = 0 and removes "<i>" as well, so "</i>" finds an empty stack and
          // both italic tags are shown as text.
          stack.resize(k);
          break;
        }
      }
    }
  }
}

void Append(std::vector<TextRun>& runs, std::string_view text, FontStyle style, bool colored, Color color) {
  if (text.empty()) return;
  if (!runs.empty()) {
    TextRun& last = runs.back();
    // Neighbours that look alike are joined, so "a</b>c" becomes one run from three tokens. The
    // colour counts only when both are coloured.
    if (last.style == style && last.colored == colored && (!colored || last.color == color)) {
      last.text.append(text);
      return;
    }
  }
  runs.push_back({std::string(text), style, colored, color});
}

struct NamedColor {
  const char* name;
  unsigned rgb;
};
constexpr NamedColor kNamedColors[] = {
    {"black", 0x000000},  {"white", 0xFFFFFF},   {"red", 0xFF0000},    {"green", 0x008000},
    {"lime", 0x00FF00},   {"blue", 0x0000FF},    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},
    {"aqua", 0x00FFFF},   {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}, {"grey", 0x808080},
    {"gray", 0x808080},   {"orange", 0xFFA500},  {"purple", 0x800080}, {"brown", 0xA52A2A},
    {"navy", 0x000080},   {"teal", 0x008080},    {"olive", 0x808000},  {"maroon", 0x800000},
    {"silver", 0xC0C0C0}, {"pink", 0xFFC0CB},    {"darkblue", 0x0000A0}, {"lightblue", 0xADD8E6},
};

}  // namespace

// `out` is written only on success. Names match in any letter case, because the value is lowered
// and the table is in lower case.
bool ParseColorValue(std::string_view v, Color& out) {
  if (!v.empty() && v[0] == '#') {
    std::string_view h = v.substr(1);
    if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return false;
    for (char c : h)
      if (HexDigit(c) < 0) return false;
    // Alpha stays 1 when the value has only 3 or 6 digits.
    float ch[4] = {1, 1, 1, 1};
    if (h.size() <= 4) {
      // Multiplying by 17 repeats the digit: F gives 15 * 17 = 255, so 1.0, and 8 gives 136, the
      // same as 88 in the long form.
      for (size_t k = 0; k < h.size(); ++k) ch[k] = HexDigit(h[k]) * 17 / 255.0f;
    } else {
      for (size_t k = 0; k < h.size() / 2; ++k) ch[k] = (HexDigit(h[2 * k]) * 16 + HexDigit(h[2 * k + 1])) / 255.0f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
  }
  std::string name = Lower(v);
  for (const auto& c : kNamedColors)
    if (name == c.name) {
      out = Color::Hex(c.rgb);
      return true;
    }
  return false;
}

std::vector<TextRun> ParseRichText(std::string_view text, bool richText) {
  std::vector<TextRun> runs;
  if (!richText) {
    Append(runs, text, FontStyle::Regular, false, {});
    return runs;
  }
  std::vector<Token> tokens = Tokenize(text);
  MatchTags(tokens);
  // Counts rather than flags, so nested tags of one kind work: in "<b>a<b>b</b>c</b>" the count
  // goes 1, 2, 1, 0 and "c" is still bold.
  int bold = 0, italic = 0;
  std::vector<Color> colors;
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::Text || !t.matched) {
      // The innermost open colour wins; closing it brings back the one around it.
      Append(runs, t.raw, MakeFontStyle(bold > 0, italic > 0), !colors.empty(), colors.empty() ? Color{} : colors.back());
      continue;
    }
    int delta = t.kind == Token::Kind::Open ? 1 : -1;
    switch (t.tag) {
      case TagType::Bold: bold += delta; break;
      case TagType::Italic: italic += delta; break;
      case TagType::Color:
        if (delta > 0) colors.push_back(t.color);
        else if (!colors.empty()) colors.pop_back();
        break;
    }
  }
  return runs;
}

// Only paired tags vanish: "<b>Hi</b> <i>" gives "Hi <i>".
std::string StripRichText(std::string_view text) {
  std::string r;
  for (const TextRun& run : ParseRichText(text)) r += run.text;
  return r;
}

namespace rich {

size_t Utf8CharLength(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length: 0xD0 starts a two-byte character. A stray
  // continuation byte or an impossible lead byte counts as 1.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the string, or with a wrong continuation byte, also yields 1,
  // so only the bad byte is consumed and a valid character after it survives.
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // The step is at least 1 while i is inside the string, so the loop ends.
  for (size_t i = 0; i < s.size(); i += Utf8CharLength(s, i)) ++n;
  return n;
}

size_t Utf8LastCharStart(std::string_view s) {
  size_t last = s.size();
  for (size_t i = 0; i < s.size(); i += Utf8CharLength(s, i)) last = i;
  return last;
}

std::string_view Utf8Prefix(std::string_view s, size_t maxChars) {
  size_t i = 0, n = 0;
  // Cuts only between characters: for two Cyrillic letters, four bytes, a maximum of 1 returns the
  // first two bytes.
  while (i < s.size() && n < maxChars) {
    i += Utf8CharLength(s, i);
    ++n;
  }
  return s.substr(0, i);
}

}  // namespace rich
}  // namespace pk
