// A fresh install played through the headless runner: the new-game defaults, a restart that
// changes nothing, and a day away that empties every need.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;
using pk::test::RunResult;

// Thin local names for the shared helpers; the exit code and the combined stdout and stderr come
// back in the RunResult.
RunResult Headless(const std::string& cwd, const std::string& data, const std::string& script) {
  return pk::test::RunHeadlessScript(cwd, data, script);
}
nlohmann::json ReadDump(const std::string& path) { return pk::test::ReadJsonFile(path); }
const nlohmann::json& Component(const nlohmann::json& dump, const std::string& path, const std::string& type) {
  return DumpedComponent(dump, path, type);
}

// Each name is appended to "isclothbought" to form a store key, so it must match the saved UTF-8
// bytes exactly, spelling included.
const char* const kOwned[] = {"Кросы", "Черные штаны", "Очки Квадратгые", "Кирпичная стена", "Космом"};

// Both runs share one data folder, so the second finds the first one's save. The asserts on exit
// code and dump come before any lookup, because indexing a dump that could not be read would only
// hide the real failure.
TEST(NewGameScript, DefaultsOnceThenADayAwayEmptiesTheNeeds) {
  pk::test::TempDir dir("pufkin-state-script");
  const std::string data = dir / "data";

  RunResult first = Headless(dir.path(), data, "wait 1\ndump first.json\n");
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find("New game!"), std::string::npos);
  nlohmann::json a = ReadDump(dir / "first.json");
  ASSERT_TRUE(a.is_object()) << first.output;
  const auto& store = a["store"];
  EXPECT_EQ(store["coinsCount"], 500);
  EXPECT_EQ(store["musicOn"], 1);
  int owned = 0, applied = 0;
  // Counting by prefix catches an extra item that the checks by name would miss. An applied key
  // holding an empty string is not counted.
  for (const auto& [key, value] : store.items()) {
    if (key.rfind("isclothbought", 0) == 0 && value == 1) ++owned;
    if (key.rfind("applied", 0) == 0 && value != "") ++applied;
  }
  EXPECT_EQ(owned, 5);
  // One fewer than owned: the four slots checked below account for all four, so "Космом" is owned
  // without being applied.
  EXPECT_EQ(applied, 4);
  for (const char* name : kOwned) EXPECT_EQ(store[std::string("isclothbought") + name], 1) << name;
  EXPECT_EQ(store["appliedFoot"], "Кросы");
  EXPECT_EQ(store["appliedLegs"], "Черные штаны");
  EXPECT_EQ(store["appliedAccessories"], "Очки Квадратгые");
  EXPECT_EQ(store["appliedBackground"], "Кирпичная стена");
  EXPECT_EQ(Component(a, "MainController", "MainController")["coinsText"], "500");

  // second.json is dumped before the clock moves, so it shows the restart alone. The short wait
  // after the jump gives the needs time to be recomputed before day.json is written.
  RunResult second = Headless(dir.path(), data, "wait 1\ndump second.json\nclock +86400\nwait 0.1\ndump day.json\n");
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.output.find("New game!"), std::string::npos);
  nlohmann::json b = ReadDump(dir / "second.json");
  ASSERT_TRUE(b.is_object()) << second.output;
  EXPECT_EQ(b["store"], a["store"]);  // nothing at all changed: coins, products, needs' timestamps

  nlohmann::json day = ReadDump(dir / "day.json");
  const auto& needs = Component(day, "ValuesController", "ValuesController");
  // A missing component comes back as null JSON, for which contains() is false, so the test stops
  // here before indexing into it.
  ASSERT_TRUE(needs.contains("values")) << day.dump();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(needs["values"][i], 0.0) << "need " << i;
}

}  // namespace
