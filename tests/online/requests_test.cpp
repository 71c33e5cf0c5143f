// What the online screens send: the queries of the chat and the promo page, the nickname rule,
// and the administrator's token, which only the settings in effect can hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "game/online/game_services.h"
#include "game/online/promo_helper.h"
#include "game/online/window_chat.h"
#include "game/online/www_helper.h"

namespace pufkin {
namespace {

// Escapes use lower-case hex digits and turn a space into a plus. The colour's # has to become
// %23, or the rest of the query would be lost behind it.
TEST(Requests, EscapingAndTheChatQueries) {
  EXPECT_EQ(WWWHelper::Escape("Привет мир"), "%d0%9f%d1%80%d0%b8%d0%b2%d0%b5%d1%82+%d0%bc%d0%b8%d1%80");
  EXPECT_EQ(WWWHelper::Escape("#FF0000FF"), "%23FF0000FF");
  EXPECT_EQ(WWWHelper::Escape("coins_100"), "coins_100");
  EXPECT_EQ(WWWHelper::Escape("a b:c"), "a+b%3ac");
  EXPECT_EQ(WWWHelper::Escape(""), "");

  // Names and messages are normalised before they are escaped.
  EXPECT_EQ(WindowChat::SendQuery("Вася", "a:b=c/d#e", false, {}), "Chat/send.php?nickName=%d0%92%d0%b0%d1%81%d1%8f&message=abcde&rank=user");
  EXPECT_EQ(WindowChat::SendQuery("Вася", "Привет, мир!", false, {}),
            "Chat/send.php?nickName=%d0%92%d0%b0%d1%81%d1%8f&message=" + WWWHelper::Escape("Привет, мир!") + "&rank=user");
  // Only the administrator's query carries a colour. The components run from 0 to 1 and become two
  // hex digits each, so {1, 0, 0, 1} gives FF0000FF.
  EXPECT_EQ(WindowChat::SendQuery("<b>Адм</b>", "hi", true, {1, 0, 0, 1}),
            "Chat/send.php?nickName=" + WWWHelper::Escape("bАдмb") + "&message=hi&rank=admin&color=%23FF0000FF");

  EXPECT_EQ(WindowChat::RefreshNickname(true, "Вася", false), "Вася");
  // A player who is not signed in asks under this common name, which the nickname rule below
  // therefore refuses as anybody's own.
  EXPECT_EQ(WindowChat::RefreshNickname(false, "", false), "Аноним");
  EXPECT_EQ(WindowChat::RefreshNickname(true, "Вася", true), "");
  EXPECT_EQ(WindowChat::RefreshNickname(true, "(Tumbik)", false), "");
}

TEST(Requests, NicknamesAreNormalisedLikeChatNames) {
  struct Case {
    const char* typed;
    const char* name;  // "" = refused
  };
  // Length is judged after cleaning: "::" ends up empty, and 21 letters are too many. "support" is
  // refused in either case because the chat shows that sender as a notice, and names starting with
  // DISABLED because an answer starting so means a closed chat.
  const std::vector<Case> cases = {
      {"Вася", "Вася"},
      {"  Пуфкин   Фан  ", "Пуфкин Фан"},
      {"<b>Вася</b>", "bВасяb"},
      {"Вася:10", "Вася10"},
      {"ёжик_007!", "ёжик_007!"},
      {"a", ""},
      {"::", ""},
      {"абвгдеёжзийклмнопрсту", ""},  // 21 letters
      {"support", ""},
      {"Support", ""},
      {"DISABLEDвсе", ""},
      {"Аноним", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(GameServices::NormaliseNickname(c.typed, &error), c.name) << c.typed;
    // An error text must be set exactly when the name is refused.
    EXPECT_EQ(error.empty(), *c.name != 0) << c.typed << ": " << error;
  }
}

TEST(Requests, PromoPrizes) {
  // The prefix is not always the lower-cased type: Cloth becomes "clothes".
  EXPECT_EQ(PromoHelper::Prize("Cloth", "Кепка"), "clothes_Кепка");
  EXPECT_EQ(PromoHelper::Prize("Food", "Торт"), "food_Торт");
  EXPECT_EQ(PromoHelper::Prize("Points", "500"), "points_500");
  EXPECT_EQ(WWWHelper::Escape(PromoHelper::Prize("Mssg", "Привет")), "mssg_%d0%9f%d1%80%d0%b8%d0%b2%d0%b5%d1%82");
}

TEST(Requests, TheAdministratorTokenComesOnlyFromTheSettingsInEffect) {
  pk::Settings s;
  EXPECT_EQ(WWWHelper::AdminToken(s), "");
  s.Set("admin.token", "t0k3n");
  EXPECT_EQ(WWWHelper::AdminToken(s), "t0k3n");
  s.Set("admin.token", "bad\r\nX-Evil: 1");  // would split the header line
  EXPECT_EQ(WWWHelper::AdminToken(s), "");
  // A number is not converted into a token; the value must be a string.
  s.Set("admin.token", 12345);
  EXPECT_EQ(WWWHelper::AdminToken(s), "");
}

}  // namespace
}  // namespace pufkin
