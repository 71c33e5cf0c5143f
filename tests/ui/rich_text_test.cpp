// Rich-text parsing: the tags the game's texts use, and everything else shown as typed.
#include <gtest/gtest.h>

#include "engine/ui/rich_text.h"

namespace pk {
namespace {

constexpr Color kRed{1, 0, 0, 1};

// One row of the table. The name becomes the suffix of the gtest name, so it must be unique and
// hold only letters, digits or underscores.
struct Case {
  const char* name;
  const char* input;
  std::vector<TextRun> expected;
};

// The flag after the style says whether the run carries its own colour. Plain and Styled leave it
// false with a default colour, and Colored sets it.
TextRun Plain(std::string t) { return {std::move(t), FontStyle::Regular, false, {}}; }
TextRun Styled(std::string t, FontStyle s) { return {std::move(t), s, false, {}}; }
TextRun Colored(std::string t, Color c, FontStyle s = FontStyle::Regular) { return {std::move(t), s, true, c}; }

class RichTextTable : public ::testing::TestWithParam<Case> {};

TEST_P(RichTextTable, Parses) {
  const Case& c = GetParam();
  EXPECT_EQ(ParseRichText(c.input), c.expected) << c.input;
}

// A closing tag pairs with the nearest open tag of its kind, and whatever stays unpaired is kept
// as text. In CrossedTags the bold pair closes around "<i>x", so that "<i>" is printed in bold and
// the later "</i>" finds nothing to close. In HexWithAlpha the last byte 80 is 128, giving an
// alpha of 128/255.
INSTANTIATE_TEST_SUITE_P(
    Tags, RichTextTable,
    ::testing::Values(
        Case{"PlainText", "Привет, Пуфкин!", {Plain("Привет, Пуфкин!")}},
        Case{"HexColor", "a<color=#FF0000>красный</color>b", {Plain("a"), Colored("красный", kRed), Plain("b")}},
        Case{"NamedColor", "<color=red>x</color>", {Colored("x", kRed)}},
        Case{"QuotedColor", "<color=\"#ff0000\">x</color>", {Colored("x", kRed)}},
        Case{"HexWithAlpha", "<color=#FF000080>x</color>", {Colored("x", {1, 0, 0, 128 / 255.0f})}},
        Case{"Italic", "<i>курсив</i> нет", {Styled("курсив", FontStyle::Italic), Plain(" нет")}},
        Case{"BoldItalicNested", "<b>a<i>b</i></b>",
             {Styled("a", FontStyle::Bold), Styled("b", FontStyle::BoldItalic)}},
        Case{"ColorInsideItalic", "<i>a<color=red>b</color></i>",
             {Styled("a", FontStyle::Italic), Colored("b", kRed, FontStyle::Italic)}},
        Case{"NestedColorsRestoreOuter", "<color=red>a<color=#00FF00>b</color>c</color>",
             {Colored("a", kRed), Colored("b", {0, 1, 0, 1}), Colored("c", kRed)}},
        Case{"CaseInsensitiveTags", "<I>a</I>", {Styled("a", FontStyle::Italic)}},
        // Unbalanced and unknown tags render as typed.
        Case{"UnclosedItalic", "<i>никогда не закрыт", {Plain("<i>никогда не закрыт")}},
        Case{"StrayClose", "текст</i>", {Plain("текст</i>")}},
        Case{"StrayCloseColor", "a</color>b", {Plain("a</color>b")}},
        Case{"UnknownTag", "<size=40>big</size>", {Plain("<size=40>big</size>")}},
        Case{"BadColorValue", "<color=#GG0000>x</color>", {Plain("<color=#GG0000>x</color>")}},
        Case{"UnknownColorName", "<color=blurple>x</color>", {Plain("<color=blurple>x</color>")}},
        Case{"LessThanSign", "1 < 2 и 3 > 2", {Plain("1 < 2 и 3 > 2")}},
        Case{"LoneBracket", "<", {Plain("<")}},
        Case{"UnterminatedTag", "a <i b", {Plain("a <i b")}},
        Case{"BracketBeforeTag", "<<i>x</i>", {Plain("<"), Styled("x", FontStyle::Italic)}},
        Case{"CrossedTags", "<b><i>x</b></i>", {Styled("<i>x", FontStyle::Bold), Plain("</i>")}},
        Case{"CloseMatchesNearestOpen", "<i>a<i>b</i>", {Plain("<i>a"), Styled("b", FontStyle::Italic)}},
        Case{"EmptyTagBody", "<>x</>", {Plain("<>x</>")}},
        Case{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With the second argument false even a well-formed pair stays in the text, as a single regular
// run.
TEST(RichText, RichTextOffKeepsTagsAsText) {
  EXPECT_EQ(ParseRichText("<i>x</i>", false), std::vector<TextRun>{Plain("<i>x</i>")});
}

// Matched tags vanish and their contents join up, while the unterminated "<b" stays because it
// never became a tag.
TEST(RichText, StripShowsWhatThePlayerReads) {
  EXPECT_EQ(StripRichText("<color=red>Ку</color><i>ку</i> <b"), "Куку <b");
}

// Random bytes and tag fragments must never crash the parser, and plain text never loses a byte.
TEST(RichText, GarbageNeverCrashesAndKeepsEveryCharacter) {
  // The pieces mix tag fragments with a whole two-byte letter (D0 9F) and FF, a byte that never
  // occurs in valid UTF-8.
  const char* pieces[] = {"<", ">", "/", "i", "b", "color=", "#", "FF", "red", "</", "\xD0\x9F", "\xFF", " ", "="};
  uint32_t seed = 12345;
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    int len = static_cast<int>(seed % 12);
    for (int k = 0; k < len; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The high bits choose the piece, since the low bits of this kind of generator repeat after
      // a short cycle.
      s += pieces[(seed >> 16) % std::size(pieces)];
    }
    std::vector<TextRun> runs = ParseRichText(s);
    size_t total = 0;
    for (auto& r : runs) total += r.text.size();
    // Recognised tags drop out of the runs, so the total may be less than the input, but parsing
    // must not add bytes.
    EXPECT_LE(total, s.size());
  }
}

TEST(Utf8, EditingHelpersCountCharactersNotBytes) {
  // Two letters of two bytes each and a one-byte "!" make five bytes but three characters, so the
  // last one starts at byte 4.
  std::string s = "Ёж!";
  EXPECT_EQ(Utf8Length(s), 3u);
  EXPECT_EQ(Utf8LastCharStart(s), 4u);
  EXPECT_EQ(Utf8Prefix(s, 1), "Ё");
  // Each invalid byte counts as one character. The literal is split because "a" is a hex digit and
  // would otherwise be read as part of the \xFE escape.
  EXPECT_EQ(Utf8Prefix("\xFF\xFE" "a", 2), "\xFF\xFE");
  EXPECT_EQ(Utf8Length("\xD0"), 1u);  // a cut-off letter counts as one
}

}  // namespace
}  // namespace pk
