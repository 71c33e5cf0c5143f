// The hello when the game opens, played through the headless game: after two days away he says
// the "days" line of the hour with a wave, the bubble shows it, a return from another scene does
// not greet again, and two hours in the background do.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;

TEST(GreetingScript, AfterTwoDaysAwayHeGreetsOnceWithTheDaysLineAndAWave) {
  pk::test::TempDir dir;
  const std::string data = dir / "data";
  std::filesystem::create_directories(data);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  std::ofstream(data + "/last_seen") << (now.count() - 2 * 86400) << "\n";
  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data, "--set", "room.greeting=true", "--script", "-"},
                                 dir.path(),
                                 "wait 0.5\ndump before.json\nwait 4\ndump greeted.json\n"
                                 "call openGame 1\nwait 1\nload 0\nwait 5\ndump back.json\n"
                                 "pause on\nclock +7200\npause off\nwait 5\ndump resumed.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const auto before = pk::test::ReadJsonFile(dir / "before.json");
  const auto& waiting = DumpedComponent(before, "MainController", "PufkinGreeting");
  ASSERT_TRUE(waiting.is_object()) << run.output;
  EXPECT_FALSE(waiting["said"].get<bool>()) << "not on the very first frames";

  const auto greeted = pk::test::ReadJsonFile(dir / "greeted.json");
  const auto& g = DumpedComponent(greeted, "MainController", "PufkinGreeting");
  const std::string id = g["greetingId"];
  EXPECT_EQ(id.rfind("welcome_", 0), 0u) << id;
  EXPECT_EQ(id.substr(id.size() - 5), "_days") << id;
  EXPECT_EQ(g["awayFor"], "days");
  EXPECT_NEAR(g["awaySeconds"].get<double>(), 2 * 86400, 120);
  EXPECT_TRUE(g["said"].get<bool>());
  // The bubble shows a line as its clip plays; a build without generated voice (the sanitizer
  // build makes no assets) has no clip to play.
  if (std::filesystem::exists(pk::test::BinaryDir() + "/generated/voice"))
    EXPECT_EQ(DumpedComponent(greeted, "ChatController", "ChatController")["bubble"], g["greetingText"]);
  EXPECT_FALSE(g["greetingText"].get<std::string>().empty());
  EXPECT_NE(run.output.find("Greeting: " + id), std::string::npos) << run.output;

  // Back in the room from the doll scene: the same run of the game, no second hello.
  const auto back = pk::test::ReadJsonFile(dir / "back.json");
  const auto& again = DumpedComponent(back, "MainController", "PufkinGreeting");
  ASSERT_TRUE(again.is_object());
  EXPECT_FALSE(again["said"].get<bool>());
  EXPECT_FALSE(again["waiting"].get<bool>());

  // Two hours in the background: that is a return, and he says hello again, once.
  const auto resumed = pk::test::ReadJsonFile(dir / "resumed.json");
  const auto& r = DumpedComponent(resumed, "MainController", "PufkinGreeting");
  EXPECT_TRUE(r["said"].get<bool>());
  EXPECT_EQ(r["awayFor"], "hours");
  const std::string second = r["greetingId"];
  size_t first = run.output.find("Greeting: ");
  size_t next = run.output.find("Greeting: ", first + 1);
  ASSERT_NE(next, std::string::npos);
  EXPECT_EQ(run.output.compare(next, 10 + second.size(), "Greeting: " + second), 0) << run.output.substr(next, 60);
  EXPECT_EQ(run.output.find("Greeting: ", next + 1), std::string::npos) << "greeted a third time";

  // The visit is remembered for the next start.
  std::ifstream seen(data + "/last_seen");
  long long last = 0;
  ASSERT_TRUE(seen >> last);
  EXPECT_GE(last, now.count());
}

}  // namespace
