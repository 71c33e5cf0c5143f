/*
 * Decodes UTF-8 by hand and builds the text filter, the validity check and the prefix cut on that
 * decoder. DecodeOne holds the rules for a well-formed sequence, and its three callers differ in
 * how they take a length of 0: StringToNormal skips one byte, IsValidUtf8 fails, Utf8Prefix stops.
 * Utf8Length does not decode, so its count is right only for valid input.
 */
#include "common/text.h"

#include <cstdint>

namespace pk {
namespace {

// Decodes one code point at text[i]; returns its byte length, or 0 when the bytes there are not
// well-formed UTF-8.
size_t DecodeOne(std::string_view text, size_t i, char32_t& cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this also keeps the loop below from
  // reading past the end.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Bytes D0 90 give (0x10 << 6) | 0x10 = 0x410 and pass. C0 80 gives 0, below the two-byte
  // minimum of 0x80, so it is refused as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsKept(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c >= 0x0410 && c <= 0x044F) return true;  // А..я
  // These letters lie outside the range above (ё is 0x451), so they are listed singly.
  switch (c) {
    case U'ё': case U'Ё': case U'ї': case U'Ї': case U'і': case U'І':
    case U' ': case U'!': case U'?': case U';': case U')': case U'(': case U'.':
    case U'\'': case U'^': case U'_': case U',':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string StringToNormal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t len = DecodeOne(text, i, cp);
    if (len == 0) {
      ++i;  // a stray byte: drop it and resynchronise on the next one
      continue;
    }
    if (IsKept(cp)) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t len = DecodeOne(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx; each other byte starts a code point.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxCodePoints) {
  size_t i = 0, n = 0;
  while (i < text.size() && n < maxCodePoints) {
    char32_t cp = 0;
    size_t len = DecodeOne(text, i, cp);
    if (len == 0) break;
    i += len;
    ++n;
  }
  return text.substr(0, i);
}

}  // namespace pk
