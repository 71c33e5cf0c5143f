#pragma once
// The chat as the server sends it ("name:message:colour" lines, or "DISABLED" and a notice) and
// as the chat screen shows it (one rich text). The server is outside our control, so nothing it
// sends may change the look of another line: names and messages are shown as typed, markup
// included, and a colour that is not a colour leaves the line in the text's own colour.
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace pufkin {

struct ChatAnswer {
  bool disabled = false;  // the chat is closed for this player
  std::string notice;     // with `disabled`: what the server says about it, as plain text
  std::string chatText;   // otherwise: the whole chat as rich text
};

class ChatFormat {
 public:
  static constexpr std::string_view kDisabled = "DISABLED";
  static constexpr std::string_view kSupportName = "support";
  // A hostile or broken server could send megabytes of lines; the screen shows the newest ones.
  static constexpr size_t kMaxShownLines = 200;
  static constexpr size_t kMaxFieldChars = 400;  // code points of a name or a message
  static constexpr size_t kMaxNoticeChars = 300;

  // Reads a getChat answer body.
  static ChatAnswer Read(std::string_view body);
  // One line of the answer as rich text: "<color=C>name:</color> message", or for a support
  // notice "<i><color=C>message</color></i>". Empty when the line is not shown (fewer than
  // three characters or fewer than three fields).
  static std::string FormatLine(std::string_view line);

  // Text that shows exactly as given inside rich text: every '<' is followed by an invisible
  // word joiner, so no tag can form. Invalid UTF-8 bytes become U+FFFD, line breaks a space.
  static std::string EscapeMarkup(std::string_view text);
  // Valid UTF-8: each invalid byte becomes U+FFFD.
  static std::string MakeValidUtf8(std::string_view text);
  // A colour field that is safe to put into <color=...>: "#" with 3, 4, 6 or 8 hex digits or a
  // known colour name. Anything else is not a colour.
  static bool IsSafeColour(std::string_view colour);
};

// "#RRGGBBAA" in upper-case hex of a colour clamped to 0..1, each component x 255 rounded to
// the nearest integer, halves to even (orange at full opacity gives #FF8000FF).
std::string ColorToHex(const pk::Color& color);

}  // namespace pufkin
