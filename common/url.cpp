/*
 * Escapes text for URLs in two styles and turns escaped text back into plain strings. UrlEscape
 * writes the query style, which UrlDecode reverses when plusIsSpace is true, while
 * UrlEscapePathSegment has its own smaller set of plain characters. ParseQuery cuts a query into
 * pieces first and decodes each half through UrlDecode, so one bad escape rejects the whole query.
 */
#include "common/url.h"

namespace pk {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The space is not listed because UrlEscape turns it into '+' before asking here. A literal '+' is
// listed, so it becomes %2b and can't be mistaken for a space when decoded.
bool IsEscapedInQuery(unsigned char c) {
  if (c < 32 || c > 126) return true;
  switch (c) {
    case '"': case '`': case '!': case '#': case '$': case '%': case '&': case '\'':
    case '+': case ',': case '/': case ':': case ';': case '<': case '=': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '{': case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UrlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // The cast must come before the shift and the range tests: where char is signed, a byte above
    // 127 would be negative and index outside the hex table.
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += '+';
    } else if (IsEscapedInQuery(c)) {
      out += '%';
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string UrlEscapePathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> UrlDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must exist: "%41" has size 3, so i = 0 passes, while "%4" stops here.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For "%2F" this is 2 * 16 + 15 = 47, the slash.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  // With "a=1&b=2" (size 7) start goes 0, 4, 8 and the loop ends. When start equals the size, the
  // piece is empty and is skipped.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(start, end - start);
    if (!piece.empty()) {
      // Splitting happens before decoding, so an escaped %26 or %3D stays part of its key or
      // value. Only the first '=' separates: "a=b=c" gives "a" and "b=c".
      size_t eq = piece.find('=');
      auto key = UrlDecode(piece.substr(0, eq), true);
      auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                : UrlDecode(piece.substr(eq + 1), true);
      if (!key || !value) return std::nullopt;
      pairs.emplace_back(std::move(*key), std::move(*value));
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace pk
