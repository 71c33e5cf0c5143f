// How a chat answer becomes the chat screen's rich text, and what the player then reads: every
// line of the server is shown as it was written and in its own colour, and no line can change
// the look of another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/rich_text.h"
#include "game/online/chat_format.h"

namespace pufkin {
namespace {

struct LineCase {
  const char* what;
  std::string line;
  std::string rich;  // the expected rich text of the line ("" = not shown)
};

TEST(ChatFormat, LinesRenderByTheirKind) {
  const std::string wj = "\xE2\x81\xA0";  // the invisible word joiner after an escaped '<'
  const std::vector<LineCase> cases = {
      {"a player", "Вася:Привет:#FF0000FF", "<color=#FF0000FF>Вася:</color> Привет"},
      {"a support notice", "support:Сервер обновится:#FFD54FFF", "<i><color=#FFD54FFF>Сервер обновится</color></i>"},
      {"a colour name", "Петя:ку:red", "<color=red>Петя:</color> ку"},
      {"fields after the third are ignored", "Вася:время 10:30:#FF0000FF", "Вася: время 10"},
      {"a fourth field after a good colour", "Вася:раз:#00FF00FF:лишнее", "<color=#00FF00FF>Вася:</color> раз"},
      {"two fields only", "Вася:Привет", ""},
      {"one field only", "просто текст", ""},
      {"fewer than three characters", "a:", ""},
      {"an empty colour", "Вася:Привет:", "Вася: Привет"},
      {"a colour that closes the tag", "Вася:Привет:red><i", "Вася: Привет"},
      {"a colour that is not hex", "Вася:Привет:#GG0000FF", "Вася: Привет"},
      {"markup in the name", "<i>Вася</i>:Привет:#FF0000FF",
       "<color=#FF0000FF><" + wj + "i>Вася<" + wj + "/i>:</color> Привет"},
      {"a closing colour in the message", "Вася:</color><color=#00FF00>зелёный:#FF0000FF",
       "<color=#FF0000FF>Вася:</color> <" + wj + "/color><" + wj + "color=#00FF00>зелёный"},
      {"invalid UTF-8", std::string("Ва\xFF") + ":hi:#FF0000FF", "<color=#FF0000FF>Ва\xEF\xBF\xBD:</color> hi"},
      {"support with markup", "support:<b>жирно</b>:#FFD54FFF", "<i><color=#FFD54FFF><" + wj + "b>жирно<" + wj + "/b></color></i>"},
  };
  for (const LineCase& c : cases) EXPECT_EQ(ChatFormat::FormatLine(c.line), c.rich) << c.what;
}

// What the player reads of each line: its text exactly, and the style only its own tags give.
TEST(ChatFormat, ServerMarkupNeverStylesALine) {
  ChatAnswer a = ChatFormat::Read("<i>Вася:<color=#00FF00>Привет:#FF0000FF\nПетя:</i></color>ку:#0000FFFF\n");
  ASSERT_FALSE(a.disabled);
  std::string shown;
  for (const pk::TextRun& run : pk::ParseRichText(a.chatText)) {
    EXPECT_FALSE(pk::IsItalic(run.style)) << run.text;
    shown += run.text;
  }
  // Only the word joiners are added, and they are drawn as nothing.
  std::string plain;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 3, "\xE2\x81\xA0") == 0) {
      i += 2;
      continue;
    }
    plain += shown[i];
  }
  EXPECT_EQ(plain, "\n\n<i>Вася: <color=#00FF00>Привет\n\nПетя: </i></color>ку\n");
  // Each name is in its own line's colour.
  std::vector<pk::TextRun> runs = pk::ParseRichText(a.chatText);
  bool red = false, blue = false;
  for (const pk::TextRun& run : runs) {
    if (run.text.find("Вася") != std::string::npos) red = run.colored && run.color.r == 1 && run.color.b == 0;
    if (run.text.find("Петя") != std::string::npos) blue = run.colored && run.color.b == 1 && run.color.r == 0;
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

TEST(ChatFormat, AnswersAndTheirBreaks) {
  // Two line breaks before each shown line, one at the end; short pieces add nothing.
  EXPECT_EQ(ChatFormat::Read("Вася:Привет:#FF0000FF").chatText, "\n\n<color=#FF0000FF>Вася:</color> Привет\n");
  EXPECT_EQ(ChatFormat::Read("ab\r\n\r\n\r\r\nВася:Привет:#FF0000FF\r\n\nПетя:ку:#0000FFFF\n").chatText,
            "\n\n<color=#FF0000FF>Вася:</color> Привет\n\n<color=#0000FFFF>Петя:</color> ку\n");
  EXPECT_EQ(ChatFormat::Read("").chatText, "\n");
  // The server's guard line in front of a player named DISABLED... is an empty piece.
  ChatAnswer guarded = ChatFormat::Read("\nDISABLEDx:hi:#FF0000FF\n");
  EXPECT_FALSE(guarded.disabled);
  EXPECT_EQ(guarded.chatText, "\n\n<color=#FF0000FF>DISABLEDx:</color> hi\n");

  ChatAnswer closed = ChatFormat::Read("DISABLEDЧат закрыт до 10:00");
  EXPECT_TRUE(closed.disabled);
  EXPECT_EQ(closed.notice, "Чат закрыт до 10:00");
  EXPECT_EQ(ChatFormat::Read("DISABLED").notice, "");
  EXPECT_EQ(ChatFormat::Read("DISABLED<i>x</i>\r\n").notice, "<\xE2\x81\xA0i>x<\xE2\x81\xA0/i>");
}

TEST(ChatFormat, AFloodOfLinesShowsTheNewest) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "u" + std::to_string(i) + ":m:#FF0000FF\n";
  std::string text = ChatFormat::Read(body).chatText;
  EXPECT_EQ(text.find("u4799:"), std::string::npos);
  EXPECT_NE(text.find("u4800:"), std::string::npos);
  EXPECT_NE(text.find("u4999:"), std::string::npos);
  // A megabyte in one line is cut to a readable length.
  std::string huge = "Вася:" + std::string(1 << 20, 'a') + ":#FF0000FF";
  EXPECT_LT(ChatFormat::Read(huge).chatText.size(), 1000u);
}

TEST(ChatFormat, ColorToHexRoundsHalvesToEven) {
  EXPECT_EQ(ColorToHex({1.0f, 0.5f, 0.0f, 1.0f}), "#FF8000FF");  // 127.5 -> 128
  EXPECT_EQ(ColorToHex({1, 0, 0, 1}), "#FF0000FF");
  EXPECT_EQ(ColorToHex({2.0f, -1.0f, 0.0f, 0.5f}), "#FF000080");  // clamped; 127.5 -> 128
  EXPECT_EQ(ColorToHex({0.25f, 0.75f, 0.0f, 0.0f}), "#40BF0000");  // 63.75 -> 64, 191.25 -> 191
}

}  // namespace
}  // namespace pufkin
