#pragma once
// One identity per chat name. The chat shows a name as it was typed, but the rate rule, bans
// and reserved names go by a canonical form, so "Bob", "bob", " Bob " and "Bоb" (with a
// Cyrillic о) are one sender.
#include <string>
#include <string_view>

namespace pk::server {

// Case-folded, whitespace trimmed and collapsed to single spaces, and every letter that looks
// like another mapped to one skeleton (ICU's confusable data), case-folded once more: two names
// a reader cannot tell apart get the same key. Valid UTF-8 in, valid UTF-8 out.
std::string CanonicalName(std::string_view name);

}  // namespace pk::server
