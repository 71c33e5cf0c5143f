// Pufkin's hello: which line fits the time of day and how long the player was away.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/world.h"
#include "game/character/voice_lines.h"
#include "game/room/pufkin_greeting.h"

using namespace pufkin;
using G = PufkinGreeting;

namespace {

TEST(PufkinGreeting, TheLineFollowsTheHourAndTheTimeAwayAndEveryLineIsWritten) {
  // The rows sit on the edges. Morning starts at 5, day at 11, evening at 17 and night at 22. Less
  // than an hour away counts as minutes, less than a day as hours, and anything longer as days. An
  // unseen player gets the first-time line whatever the time away. Hour 33 wraps round to 9.
  struct Case {
    int hour;
    bool seen;
    int64_t away;
    const char* line;
  } cases[] = {
      {4, false, 0, "welcome_night_first"},       {5, false, 0, "welcome_morning_first"},
      {10, true, 59, "welcome_morning_minutes"},   {11, true, 3599, "welcome_day_minutes"},
      {16, true, G::kHour, "welcome_day_hours"},    {17, true, G::kDay - 1, "welcome_evening_hours"},
      {21, true, G::kDay, "welcome_evening_days"},  {22, true, 30 * G::kDay, "welcome_night_days"},
      {0, true, -500, "welcome_night_minutes"},     // the clock was turned back
      {23, true, 2 * G::kHour, "welcome_night_hours"}, {7, true, 3 * G::kDay, "welcome_morning_days"},
      {13, false, 0, "welcome_day_first"},         {19, false, 0, "welcome_evening_first"},
      {8, true, 5 * G::kHour, "welcome_morning_hours"}, {14, true, 2 * G::kDay, "welcome_day_days"},
      {18, true, 120, "welcome_evening_minutes"},  {24 + 9, true, 10, "welcome_morning_minutes"},
  };
  pk::World world;
  std::set<std::string> texts;
  for (const Case& c : cases) {
    const std::string line = G::LineFor(G::DayPartAt(c.hour), G::AwayFrom(c.seen, c.away));
    EXPECT_EQ(line, c.line) << "hour " << c.hour << ", away " << c.away;
    // The text starts empty for each row, so an id that is not in the voice lines fails below
    // instead of reusing the previous text.
    std::string text;
    for (const VoiceLine& l : VoiceLines::All(world))
      if (l.id == line) {
        text = l.text;
        EXPECT_EQ(l.category, "welcome") << line;
      }
    EXPECT_FALSE(text.empty()) << line << " is missing from the voice lines";
    texts.insert(text);
  }
  // Seventeen rows cover the 4 * 4 combinations, with morning and minutes twice (hours 10 and 33).
  // Two combinations sharing a text would make the set smaller than 16.
  EXPECT_EQ(texts.size(), 16u) << "each time of day and time away has a line of its own";
}

}  // namespace
