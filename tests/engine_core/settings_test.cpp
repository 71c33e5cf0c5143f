// Settings come from files and --set lines a player can edit: a value of the wrong kind or out of
// range gives the default, never a cast of garbage (the fuzzer found "window.width=3e25").
#include "engine/core/settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace pk {
namespace {

TEST(Settings, NumbersThatDoNotFitGiveTheDefault) {
  struct Case {
    const char* assignment;
    int asInt;
    float asFloat;
    bool asBool;
  };
  const Case cases[] = {
      {"k=42", 42, 42.f, true},
      {"k=-7.9", -7, -7.9f, true},
      {"k=0", 0, 0.f, false},
      {"k=\"12\"", 12, -1.f, true},  // a string number reads as an int, not as a float or bool
      {"k=33333333300000000000000000", -1, 3.33333333e25f, true},
      {"k=3e25", -1, 3e25f, true},
      {"k=1e300", -1, -1.f, true},
      {"k=-1e300", -1, -1.f, true},
      {"k=2147483648", -1, 2147483648.f, true},
      {"k=-2147483649", -1, -2147483649.f, true},
      {"k=18446744073709551615", -1, 18446744073709551615.f, true},
      {"k=2147483647", 2147483647, 2147483647.f, true},
      {"k=abc", -1, -1.f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    Settings s;
    s.Override(c.assignment);
    EXPECT_EQ(s.GetInt("k", -1), c.asInt);
    EXPECT_FLOAT_EQ(s.GetFloat("k", -1.f), c.asFloat);
    if (s.GetJson("k")->is_number()) {
      EXPECT_EQ(s.GetBool("k", !c.asBool), c.asBool);
    }
  }
}

TEST(Settings, LaterLayersWinAndNestedKeysMerge) {
  Settings s;
  s.MergeJson({{"server", {{"gameUrl", "http://a"}, {"port", 1}}}});
  s.MergeJson({{"server", {{"port", 2}}}});
  s.Override("server.gameUrl=http://b");
  EXPECT_EQ(s.GetString("server.gameUrl"), "http://b");
  EXPECT_EQ(s.GetInt("server.port"), 2);
  EXPECT_FALSE(s.Has("server.missing"));
  EXPECT_EQ(s.GetInt("server.gameUrl", 5), 5);
}

}  // namespace
}  // namespace pk
