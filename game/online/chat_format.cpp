/*
 * Turns the raw bytes of a chat answer into rich text that is built line by line, and colours into
 * hex strings. Read() separates a closed chat from an open one, cuts the body at line feeds and
 * passes each piece to FormatLine(), which splits it at colons. Names and messages are first made
 * valid UTF-8, then cut to length, then escaped; that order matters, because the cutting relies on
 * whole sequences and must not count the joiners that escaping adds.
 */
#include "game/online/chat_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/rich_text.h"

namespace pufkin {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";   // U+2060, drawn as nothing

// Length of a well-formed UTF-8 sequence at s[i], 0 when it is not one (overlong forms,
// surrogates and code points above U+10FFFF included).
size_t ValidSequence(std::string_view s, size_t i) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
  // tests below.
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  // The lead byte gives the length and the top bits of the code point. C0 and C1 could only start
  // overlong forms, and F5 and above would pass U+10FFFF, so both fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  // This must come before the loop, which reads up to s[i + n - 1].
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: D0 9F starts as 0x10 and becomes (0x10 << 6) | 0x1F =
    // 0x41F.
    cp = (cp << 6) | (at(i + k) & 0x3F);
  }
  // Overlong forms pass the bit tests and show only in the value: E0 9F BF gives 0x7FF, which fits
  // in two bytes.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

size_t CodePoints(std::string_view valid) {
  size_t n = 0;
  for (unsigned char c : valid)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view PrefixCodePoints(std::string_view valid, size_t maxChars) {
  size_t n = 0;
  for (size_t i = 0; i < valid.size(); ++i) {
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80) {
      // The cut falls on the lead byte of the first character over the limit, so no character is
      // split.
      if (n == maxChars) return valid.substr(0, i);
      ++n;
    }
  }
  return valid;
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      // The rest is pushed even when empty, so the result has at least one piece and "a:b:" gives
      // three fields.
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

std::string ChatFormat::MakeValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = ValidSequence(text, i);
    if (n == 0) {
      out += kReplacement;
      // Moving on by one byte lets the scan find the next good sequence: E2 followed by "A" gives
      // one U+FFFD and then "A".
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string ChatFormat::EscapeMarkup(std::string_view text) {
  std::string valid = MakeValidUtf8(text);
  std::string out;
  out.reserve(valid.size() + 8);
  for (char c : valid) {
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (c == '<') {
      out += '<';
      out += kWordJoiner;
    } else {
      out += c;
    }
  }
  return out;
}

bool ChatFormat::IsSafeColour(std::string_view colour) {
  if (colour.empty() || colour.size() > 20) return false;
  // With only '#', ASCII letters and digits let through, no '>' or space can end the tag early in
  // FormatLine().
  for (char c : colour) {
    bool ok = c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) return false;
  }
  pk::Color parsed;
  return pk::ParseColorValue(colour, parsed);
}

std::string ChatFormat::FormatLine(std::string_view line) {
  // A lone CR is what is left of a CR LF pair split at its LF, or a stray one.
  if (CodePoints(line) < 3) return {};
  std::vector<std::string_view> fields = Split(line, ':');
  if (fields.size() < 3) return {};
  auto field = [](std::string_view f) {
    // The view points into the temporary string from MakeValidUtf8(), which lives until the end of
    // this full expression; storing the view in a variable first would leave it dangling.
    return EscapeMarkup(PrefixCodePoints(MakeValidUtf8(f), kMaxFieldChars));
  };
  std::string name = field(fields[0]);
  std::string message = field(fields[1]);
  std::string_view colour = fields[2];
  if (!colour.empty() && colour.back() == '\r') colour.remove_suffix(1);
  const bool coloured = IsSafeColour(colour);
  auto paint = [&](const std::string& text) {
    return coloured ? "<color=" + std::string(colour) + ">" + text + "</color>" : text;
  };
  // The raw field is compared, so the match is exact in case and spacing; the name itself is then
  // not printed.
  if (fields[0] == kSupportName) return "<i>" + paint(message) + "</i>";
  return paint(name + ":") + " " + message;
}

ChatAnswer ChatFormat::Read(std::string_view body) {
  ChatAnswer answer;
  if (body.substr(0, kDisabled.size()) == kDisabled) {
    answer.disabled = true;
    answer.notice = EscapeMarkup(PrefixCodePoints(MakeValidUtf8(body.substr(kDisabled.size())), kMaxNoticeChars));
    // A notice is plain text: trim the spaces a line break became.
    while (!answer.notice.empty() && answer.notice.back() == ' ') answer.notice.pop_back();
    return answer;
  }
  // Pieces at every LF; a CR LF pair leaves its CR at the end of a piece, which is dropped.
  std::vector<std::string_view> pieces = Split(body, '\n');
  for (auto& p : pieces)
    if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
  std::vector<std::string> shown;
  for (std::string_view p : pieces) {
    std::string formatted = FormatLine(p);
    if (!formatted.empty()) shown.push_back(std::move(formatted));
  }
  // Lines are counted after formatting, so unshown ones use up none of the limit: with 250 shown
  // lines, first is 50 and the oldest 50 drop out.
  size_t first = shown.size() > kMaxShownLines ? shown.size() - kMaxShownLines : 0;
  for (size_t i = first; i < shown.size(); ++i) answer.chatText += "\n\n" + shown[i];
  answer.chatText += "\n";
  return answer;
}

std::string ColorToHex(const pk::Color& color) {
  auto byte = [](float v) {
    // std::clamp lets NaN through, and converting NaN to int is undefined, so it becomes 0 first.
    // A component of 0.5 gives 127.5, which rounds to 128, or "80".
    float c = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f;
    return static_cast<int>(std::nearbyint(c));  // the default rounding: halves to even
  };
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (int b : {byte(color.r), byte(color.g), byte(color.b), byte(color.a)}) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace pufkin
