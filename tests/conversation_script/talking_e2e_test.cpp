// Talking to Pufkin in the real game against the real content server: the server's phrase book
// replaces the built-in one, a typed phrase's answer clip is fetched once, decoded and said, and
// the same phrase again is answered from memory. Without a server Pufkin says an error clip.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/server_process.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

const json& Chat(const json& dump) { return pk::test::DumpedComponent(dump, "ChatController", "ChatController"); }

std::vector<std::string> VoicePlays(const json& dump) {
  std::vector<std::string> out;
  for (const auto& p : dump["audio"]["plays"])
    if (p["channel"] == "SoundManager/Voice") out.push_back(p["clip"]);
  return out;
}

int ClipRequests(const json& dump) {
  int n = 0;
  for (const auto& r : dump["net"]["recent"])
    if (r["url"].get<std::string>().find("/sounds/") != std::string::npos) ++n;
  return n;
}

// Types the phrase into the room's text field and sends it.
std::string Say(const std::string& phrase, bool enter) {
  std::string s = "tap Canvas/WindowGameplay/TalkBar/InputPhrase\ntype " + json(phrase).dump() + "\nframes 2\n";
  s += enter ? "key Enter down\nkey Enter up\n" : "tap Canvas/WindowGameplay/TalkBar/SendButton\n";
  return s;
}

TEST(TalkingE2E, AnAnswerClipIsFetchedOnceDecodedAndSaidThenSaidFromMemory) {
  if (!std::filesystem::exists(pk::test::ServerProcess::ContentDir() + "/book.json"))
    GTEST_SKIP() << "this build generates no content";
  pk::test::ServerProcess server;
  ASSERT_TRUE(server.Running()) << server.startLog();
  pk::test::TempDir dir;
  // "Ты любишь меня?" has one answer, with spaces and "!" in its clip name.
  const std::string script = "wait 1\n" + Say("Ты любишь меня?", true) + "wait 1\ndump first.json\nwait 4\n" +
                             Say("ТЫ ЛЮБИШЬ меня?", false) + "wait 1\ndump second.json\n";
  pk::test::TempDir data;
  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data.path(), "--set",
                                  "server.contentUrl=" + server.ContentUrl(), "--script", "-"},
                                 dir.path(), script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Phrase book from the content server: "), std::string::npos) << run.output;

  const std::string clip = "Конечно люблю! Ты мой лучший друг!";
  json first = pk::test::ReadJsonFile(dir / "first.json");
  EXPECT_EQ(Chat(first)["bookSource"], "server");
  EXPECT_EQ(Chat(first)["clipDownloads"], 1);
  ASSERT_EQ(Chat(first)["clips"].size(), 1u);
  EXPECT_EQ(Chat(first)["clips"][0]["name"], clip);
  EXPECT_GT(Chat(first)["clips"][0]["length"].get<double>(), 0.5);  // decoded, not just fetched
  EXPECT_EQ(VoicePlays(first), std::vector<std::string>{clip});
  EXPECT_EQ(ClipRequests(first), 1);

  json second = pk::test::ReadJsonFile(dir / "second.json");
  EXPECT_EQ(Chat(second)["phrases"], 2);
  EXPECT_EQ(Chat(second)["clipDownloads"], 1);
  EXPECT_EQ(ClipRequests(second), 1);  // no second request
  EXPECT_EQ(VoicePlays(second), (std::vector<std::string>{clip, clip}));
}

TEST(TalkingE2E, WithTheServerDownTheBuiltInBookAnswersWithAnErrorClip) {
  pk::test::TempDir dir, data;
  const std::string script = "wait 1\n" + Say("Привет, Пуфкин!", false) + "wait 1\ndump offline.json\n";
  // Port 9 (discard) on loopback: nothing listens, the connection is refused at once.
  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data.path(), "--set",
                                  "server.contentUrl=http://127.0.0.1:9/content/", "--script", "-"},
                                 dir.path(), script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  json dump = pk::test::ReadJsonFile(dir / "offline.json");
  EXPECT_EQ(Chat(dump)["bookSource"], "built-in");
  EXPECT_GE(Chat(dump)["book"]["items"].get<int>(), 300);
  std::vector<std::string> said = VoicePlays(dump);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("error_", 0), 0u) << said[0];
  EXPECT_NE(run.output.find("Phrase book not downloaded"), std::string::npos);
}

}  // namespace
