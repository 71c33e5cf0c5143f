// The escaping and normalisation rules the game client and the server must share.
#include <gtest/gtest.h>

#include "common/text.h"
#include "common/url.h"

namespace {

struct Case {
  const char* in;
  const char* out;
};

// Escaping works on UTF-8 bytes, not characters: П is two bytes and becomes %d0%9f. Hex digits are
// lower-case and a space turns into +.
TEST(UrlEscape, MatchesTheClientRule) {
  const Case cases[] = {
      {"Привет мир", "%d0%9f%d1%80%d0%b8%d0%b2%d0%b5%d1%82+%d0%bc%d0%b8%d1%80"},
      {"#FF0000FF", "%23FF0000FF"},
      {"coins_100", "coins_100"},
      {"", ""},
      {"a b:c", "a+b%3ac"},
      {"!\"#$%&'+,/:;<=>?@[\\]^`{|}", "%21%22%23%24%25%26%27%2b%2c%2f%3a%3b%3c%3d%3e%3f%40%5b%5c%5d%5e%60%7b%7c%7d"},
      {"-._~*()", "-._~*()"},
      {"\t\x7f", "%09%7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(pk::UrlEscape(c.in), c.out) << c.in;
}

// Each escaper is paired with its own decoding mode. "a b+c" becomes "a+b%2bc" in a query, and the
// flag true turns the bare + back into a space.
TEST(UrlDecode, RoundTripsAndRejectsBrokenEscapes) {
  for (const char* s : {"Привет, мир!", "a b+c", "100%", "#FF0000FF", "", "x=y&z"}) {
    EXPECT_EQ(pk::UrlDecode(pk::UrlEscape(s), true), std::string(s)) << s;
    EXPECT_EQ(pk::UrlDecode(pk::UrlEscapePathSegment(s), false), std::string(s)) << s;
  }
  EXPECT_EQ(pk::UrlDecode("a+b", false), "a+b");  // in a path '+' is itself
  for (const char* bad : {"%", "%4", "%zz", "abc%g1", "%%"}) EXPECT_FALSE(pk::UrlDecode(bad, true)) << bad;
}

TEST(ParseQuery, SplitsAndDecodes) {
  auto q = pk::ParseQuery("nickName=%d0%92%d0%b0%d1%81%d1%8f&message=a+b%3ac&&flag&rank=");
  ASSERT_TRUE(q);
  // The empty piece between && yields no pair, while "flag" without = does, which makes four.
  ASSERT_EQ(q->size(), 4u);
  EXPECT_EQ((*q)[0], std::make_pair(std::string("nickName"), std::string("Вася")));
  EXPECT_EQ((*q)[1].second, "a b:c");
  EXPECT_EQ((*q)[2], std::make_pair(std::string("flag"), std::string()));
  EXPECT_EQ((*q)[3].second, "");
  // One broken escape fails the whole query, not just its pair.
  EXPECT_FALSE(pk::ParseQuery("a=%zz"));
}

// Dropped characters leave no gap filler and spaces are not merged: "100% & more-" keeps both
// spaces around the lost &.
TEST(StringToNormal, KeepsOnlyTheChatAlphabet) {
  const Case cases[] = {
      {"a:b=c/d#e", "abcde"},
      {"Привет, мир!", "Привет, мир!"},
      {"ёЁїЇіІ", "ёЁїЇіІ"},
      {"<b>Вася</b>", "bВасяb"},
      {"100% & more-", "100  more"},
      {"(ok?); it's_^.", "(ok?); it's_^."},
      {"line\r\nbreak\ttab", "linebreaktab"},
      {"emoji 😀 ǅ ў", "emoji   "},  // other scripts and symbols go
      {"\xff\xfe\xc0\xafok\xe2\x82", "ok"},  // stray, overlong and cut-off bytes go
      {"'; DROP TABLE messages; --", "'; DROP TABLE messages; "},
  };
  for (const auto& c : cases) EXPECT_EQ(pk::StringToNormal(c.in), c.out) << c.in;
}

TEST(Utf8, ValidatesAndCuts) {
  for (const char* good : {"", "abc", "Привет", "😀", "\xef\xbf\xbd"}) EXPECT_TRUE(pk::IsValidUtf8(good)) << good;
  // In order: two overlong forms, a surrogate, a value above U+10FFFF, a cut-off sequence, a stray
  // continuation byte, and a bad byte after good text.
  for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xd0", "\x80", "ab\xff"})
    EXPECT_FALSE(pk::IsValidUtf8(bad));
  // Lengths count code points: these 13 bytes are 7 characters.
  EXPECT_EQ(pk::Utf8Length("Привет!"), 7u);
  EXPECT_EQ(pk::Utf8Prefix("Привет!", 3), "При");
  EXPECT_EQ(pk::Utf8Prefix("ab", 5), "ab");
}

}  // namespace
