#pragma once
// URL escaping and decoding shared by the game client and pufkin-server.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pk {

// Escapes a query value the way the game sends names and texts: space becomes '+',
// control bytes, bytes above 126, '"', '`' and ! # $ % & ' + , / : ; < = > ? @ [ \ ] ^ { | }
// become '%' and two lowercase hex digits, everything else stays as it is.
std::string UrlEscape(std::string_view text);

// Percent-encodes text as one path segment (for clip names): every byte outside
// A-Z a-z 0-9 - . _ ~ becomes %XX (uppercase hex). "/" never survives unescaped.
std::string UrlEscapePathSegment(std::string_view text);

// Decodes %XX sequences; with plusIsSpace a '+' becomes a space (query values).
// Returns nothing for a malformed escape ("%", "%4", "%zz").
std::optional<std::string> UrlDecode(std::string_view text, bool plusIsSpace);

// Splits "a=1&b=2" into decoded (key, value) pairs in order. A piece without '=' is a key
// with an empty value; empty pieces are skipped. Nothing when any escape is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query);

}  // namespace pk
