// The script format that CI and QA tools write: every command, the bad lines, comments and targets.
#include <gtest/gtest.h>

#include "engine/automation/script.h"

namespace pk::automation {
namespace {

// Checks the script parser without running any command. Two tables drive ParseLine: good lines,
// each with the full command it must become, and bad lines, each with a piece of the error it must
// give. The tests at the end feed whole texts to ParseScript, for line numbering and for
// collecting errors next to the good commands, and check how seconds turn into frames.
struct GoodLine {
  const char* name;
  const char* line;
  Command expected;
};

// Builds an expected command: type and line are set, and `fill` changes just the fields that the
// script line sets. The line is 1 because the good-line test passes 1 to ParseLine.
Command Make(CommandType type, auto&& fill) {
  Command c;
  c.type = type;
  c.line = 1;
  fill(c);
  return c;
}
// For commands without arguments, and for lines whose values equal the defaults, such as "frames
// 0".
Command Make(CommandType type) {
  return Make(type, [](Command&) {});
}

// GoogleTest finds this by argument type and prints the script line for a failing case, instead of
// the raw bytes of the struct.
void PrintTo(const GoodLine& g, std::ostream* os) { *os << g.line; }

class GoodLines : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodLines, ParseToTheirCommand) {
  const GoodLine& g = GetParam();
  std::string error;
  auto cmd = ParseLine(g.line, 1, error);
  ASSERT_TRUE(cmd.has_value()) << error;
  // A good line must leave the error text empty, not just return a command.
  EXPECT_EQ(error, "");
  const Command& e = g.expected;
  EXPECT_EQ(cmd->type, e.type);
  EXPECT_EQ(cmd->line, 1);
  // All fields are compared, including those the command does not use, so a value that strays into
  // the wrong field fails the test too.
  EXPECT_EQ(cmd->frames, e.frames);
  EXPECT_DOUBLE_EQ(cmd->seconds, e.seconds);
  EXPECT_EQ(cmd->from, e.from);
  EXPECT_EQ(cmd->to, e.to);
  EXPECT_EQ(cmd->text, e.text);
  EXPECT_EQ(cmd->key, e.key);
  EXPECT_EQ(cmd->down, e.down);
  EXPECT_EQ(cmd->expectation, e.expectation);
}

// The rows also fix the finer rules. "#" starts a comment only at the start of a word, so "C#"
// stays whole. Unquoted text keeps its inner runs of spaces. A quoted "@home" is an object path
// and not a screen point. Screen points run from 0 to 1 with both ends allowed. `load` keeps its
// argument as text even when it is an index. The row names become test names, so they must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, GoodLines,
    ::testing::Values(
        GoodLine{"frames", "frames 120", Make(CommandType::Frames, [](Command& c) { c.frames = 120; })},
        GoodLine{"frames_zero", "frames 0", Make(CommandType::Frames)},
        GoodLine{"wait", "wait 1.5", Make(CommandType::Wait, [](Command& c) { c.seconds = 1.5; })},
        GoodLine{"tap_path", "tap Canvas/WindowGameplay/ButtonFood",
                 Make(CommandType::Tap, [](Command& c) { c.from = Target::AtPath("Canvas/WindowGameplay/ButtonFood"); })},
        GoodLine{"tap_point", "tap @0.5,0.9", Make(CommandType::Tap, [](Command& c) { c.from = Target::AtPoint(0.5f, 0.9f); })},
        GoodLine{"tap_corner", "tap @1,0", Make(CommandType::Tap, [](Command& c) { c.from = Target::AtPoint(1, 0); })},
        GoodLine{"tap_cyrillic", "tap Холст/Окно/Кнопка_Еда",
                 Make(CommandType::Tap, [](Command& c) { c.from = Target::AtPath("Холст/Окно/Кнопка_Еда"); })},
        GoodLine{"tap_quoted_spaces", "tap \"Canvas/Main Camera\"",
                 Make(CommandType::Tap, [](Command& c) { c.from = Target::AtPath("Canvas/Main Camera"); })},
        GoodLine{"tap_quoted_at_is_a_path", "tap \"@home\"",
                 Make(CommandType::Tap, [](Command& c) { c.from = Target::AtPath("@home"); })},
        GoodLine{"press", "press Pufkin/Head", Make(CommandType::Press, [](Command& c) { c.from = Target::AtPath("Pufkin/Head"); })},
        GoodLine{"release", "release", Make(CommandType::Release)},
        GoodLine{"drag", "drag Plate/Food @0.5,0.4 0.75", Make(CommandType::Drag, [](Command& c) {
                   // The one command here that fills both targets: `from` is where the drag
                   // starts, `to` where it ends, and `seconds` how long it takes. A path and a
                   // point may be mixed.
                   c.from = Target::AtPath("Plate/Food");
                   c.to = Target::AtPoint(0.5f, 0.4f);
                   c.seconds = 0.75;
                 })},
        GoodLine{"type_words", "type привет   Пуфкин", Make(CommandType::Type, [](Command& c) { c.text = "привет   Пуфкин"; })},
        GoodLine{"type_with_comment", "type hello # greet him",
                 Make(CommandType::Type, [](Command& c) { c.text = "hello"; })},
        GoodLine{"type_hash_inside_word", "type C#", Make(CommandType::Type, [](Command& c) { c.text = "C#"; })},
        GoodLine{"type_quoted", "type \"  #1 \\\"ok\\\"\\n\"",
                 Make(CommandType::Type, [](Command& c) { c.text = "  #1 \"ok\"\n"; })},
        GoodLine{"key_down", "key Escape down", Make(CommandType::Key, [](Command& c) {
                   // "up" is the default, false, so the row after this one sets only the key. That
                   // row also shows that key names ignore case, while command names do not: "Tap"
                   // is among the bad lines.
                   c.key = Key::Escape;
                   c.down = true;
                 })},
        GoodLine{"key_up_any_case", "key space up", Make(CommandType::Key, [](Command& c) { c.key = Key::Space; })},
        GoodLine{"clock_forward", "clock +3600", Make(CommandType::Clock, [](Command& c) { c.seconds = 3600; })},
        GoodLine{"clock_back", "clock -90.5", Make(CommandType::Clock, [](Command& c) { c.seconds = -90.5; })},
        GoodLine{"dump", "dump out/state.json", Make(CommandType::Dump, [](Command& c) { c.text = "out/state.json"; })},
        GoodLine{"screenshot", "screenshot \"shots/комната 1.png\"",
                 Make(CommandType::Screenshot, [](Command& c) { c.text = "shots/комната 1.png"; })},
        GoodLine{"quit_indented_with_comment", "   quit   # done", Make(CommandType::Quit)},
        GoodLine{"log", "log feeding starts", Make(CommandType::Log, [](Command& c) { c.text = "feeding starts"; })},
        GoodLine{"load_name", "load Main", Make(CommandType::Load, [](Command& c) { c.text = "Main"; })},
        GoodLine{"load_index", "load 1", Make(CommandType::Load, [](Command& c) { c.text = "1"; })},
        GoodLine{"pause", "pause on", Make(CommandType::Pause, [](Command& c) { c.down = true; })},
        GoodLine{"expect_default", "expect Canvas/WindowGameplay", Make(CommandType::Expect, [](Command& c) { c.text = "Canvas/WindowGameplay"; })},
        GoodLine{"expect_inactive", "expect Canvas/WindowShop inactive", Make(CommandType::Expect, [](Command& c) {
                   // `expect` keeps its path in `text`, not in `from`. Without a state word, as in
                   // the row before, the expectation stays at the default of a new Command.
                   c.text = "Canvas/WindowShop";
                   c.expectation = Expectation::Inactive;
                 })}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that must be refused, with enough of the error to tell which rule refused it.
struct BadLine {
  const char* name;
  const char* line;
  const char* message;  // part of the error
};
void PrintTo(const BadLine& b, std::ostream* os) { *os << b.line; }

class BadLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLines, AreRejectedWithAReason) {
  const BadLine& b = GetParam();
  std::string error;
  auto cmd = ParseLine(b.line, 7, error);
  EXPECT_FALSE(cmd.has_value());
  // Looks for a part of the message, so the wording around it can change without breaking the
  // table.
  EXPECT_NE(error.find(b.message), std::string::npos) << "error was: " << error;
}

// Some rows guard against input that a plain number parser would accept. "nan" is a valid
// floating-point text but no length of time. 1e30 seconds would be 6e31 frames, far more than a
// 64-bit count can hold, so it is refused as too long. Counts must be whole and not negative, and
// points must lie on the screen.
INSTANTIATE_TEST_SUITE_P(
    Commands, BadLines,
    ::testing::Values(
        BadLine{"unknown", "tapp Canvas", "unknown command 'tapp'"},
        BadLine{"wrong_case", "Tap Canvas", "unknown command 'Tap'"},
        BadLine{"frames_missing", "frames", "frames N"},
        BadLine{"frames_fraction", "frames 1.5", "whole number"},
        BadLine{"frames_negative", "frames -3", "whole number"},
        BadLine{"wait_word", "wait soon", "not a number"},
        BadLine{"wait_negative", "wait -1", "negative"},
        BadLine{"wait_nan", "wait nan", "not a number"},
        BadLine{"wait_forever", "wait 1e30", "too long"},
        BadLine{"tap_nothing", "tap", "tap TARGET"},
        BadLine{"tap_two", "tap A B", "tap TARGET"},
        BadLine{"point_one_number", "tap @0.5", "bad screen point"},
        BadLine{"point_words", "tap @x,y", "bad screen point"},
        BadLine{"point_three", "tap @0.1,0.2,0.3", "bad screen point"},
        BadLine{"point_off_screen", "tap @1.5,0.5", "off the screen"},
        BadLine{"path_double_slash", "tap Canvas//Button", "bad object path"},
        BadLine{"path_leading_slash", "press /Canvas", "bad object path"},
        BadLine{"release_with_arg", "release now", "expected 'release'"},
        BadLine{"drag_short", "drag A B", "drag TARGET TARGET SECONDS"},
        BadLine{"drag_bad_seconds", "drag A B fast", "not a number"},
        BadLine{"type_nothing", "type", "expected text"},
        BadLine{"type_quoted_then_more", "type \"a\" b", "whole argument"},
        BadLine{"unterminated", "type \"abc", "unterminated"},
        BadLine{"key_unknown", "key F13 down", "unknown key 'F13'"},
        BadLine{"key_state", "key A pressed", "'down' or 'up'"},
        BadLine{"clock_word", "clock later", "not a number"},
        BadLine{"dump_nothing", "dump", "dump FILE"},
        BadLine{"screenshot_two", "screenshot a.png b.png", "screenshot FILE"},
        BadLine{"quit_arg", "quit now", "expected 'quit'"},
        BadLine{"pause_word", "pause maybe", "'on' or 'off'"},
        BadLine{"expect_state", "expect Canvas visible", "unknown state"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptParse, SkipsBlankAndCommentLinesAndNumbersTheRest) {
  // Starts with a UTF-8 byte order mark, which must not become part of the first line. The mix of
  // "\\n" and "\\r\\n" endings and the missing last newline must not matter either.
  Script s = ParseScript(
      "\xEF\xBB\xBF# a QA script\n"
      "\n"
      "   \t\n"
      "wait 1   # let the room load\r\n"
      "  # indented comment\n"
      "tap @0.5,0.5\n"
      "quit");  // no final newline
  // The message is evaluated only when the check fails, and then there is an error to show, so
  // errors[0] is not touched on an empty list.
  ASSERT_TRUE(s.ok()) << s.errors[0].message;
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[0].type, CommandType::Wait);
  // Skipped lines still count: the comment, the empty line and the line of blanks are 1 to 3, so
  // `wait` is on 4, and after the comment on 5 `tap` is on 6.
  EXPECT_EQ(s.commands[0].line, 4);
  EXPECT_EQ(s.commands[1].line, 6);
  EXPECT_EQ(s.commands[2].type, CommandType::Quit);
  EXPECT_EQ(s.commands[2].line, 7);
  // None of these commands takes a screenshot, so the script can run without a renderer.
  EXPECT_FALSE(s.NeedsRendering());
}

TEST(ScriptParse, ReportsEveryBadLineWithItsNumber) {
  Script s = ParseScript("wait 1\nfly away\nframes x\nscreenshot a.png\n");
  ASSERT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(s.errors[0].line, 2);
  EXPECT_EQ(s.errors[1].line, 3);
  EXPECT_EQ(s.commands.size(), 2u);  // the good lines are still known
  EXPECT_TRUE(s.NeedsRendering());
}

TEST(ScriptParse, FramesForSecondsCountsPartialFramesWhole) {
  struct Case {
    double seconds;
    int64_t frames;
  };
  // At 60 frames per second a started frame counts as a whole one: 1.01 s is 60.6 frames and
  // becomes 61, and 0.001 s still takes 1. The cases 1.0 / 60 and 0.1 have no exact binary form,
  // yet must give 1 and 6 without an extra frame from rounding error.
  for (Case c : {Case{0, 0}, Case{0.001, 1}, Case{1.0 / 60, 1}, Case{0.5, 30}, Case{1, 60}, Case{1.01, 61}, Case{0.1, 6},
                 Case{2.5, 150}}) {
    EXPECT_EQ(FramesForSeconds(c.seconds), c.frames) << c.seconds;
  }
}

}  // namespace
}  // namespace pk::automation
