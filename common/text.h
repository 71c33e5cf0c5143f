#pragma once
// Text rules shared by the game client and pufkin-server: chat normalisation and UTF-8 checks.
#include <cstddef>
#include <string>
#include <string_view>

namespace pk {

// Chat normalisation of names and messages: keeps only the Latin letters, the Cyrillic letters
// А..я with ё Ё ї Ї і І, the digits, the space, '!' and ? ; ) ( . ' ^ _ , and drops every other
// character (the colon, angle brackets, '=', '/', '&', '%', '#', '-', line breaks...). Invalid
// UTF-8 bytes are dropped too, so the result is always valid UTF-8.
std::string StringToNormal(std::string_view text);

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Number of code points in valid UTF-8.
size_t Utf8Length(std::string_view text);

// The longest prefix of valid UTF-8 text holding at most maxCodePoints code points.
std::string_view Utf8Prefix(std::string_view text, size_t maxCodePoints);

}  // namespace pk
