// Talking to Pufkin in the real game against the real content server: the server's phrase book
// replaces the built-in one, a typed phrase's answer clip is fetched once, decoded and said, and
// the same phrase again is answered from memory. Without a server Pufkin says an error clip.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/server_process.h"
#include "tests/support/test_support.h"

namespace {

using nlohmann::json;

// The result is a reference and not a copy, so the dump has to stay alive for as long as it is
// used.
const json& Chat(const json& dump) { return pk::test::DumpedComponent(dump, "ChatController", "ChatController"); }

// Lists the clips said by Pufkin in the order they were played. Sounds on other channels are left
// out, so a test can compare the whole list.
std::vector<std::string> VoicePlays(const json& dump) {
  std::vector<std::string> out;
  for (const auto& p : dump["audio"]["plays"])
    if (p["channel"] == "SoundManager/Voice") out.push_back(p["clip"]);
  return out;
}

// Counts the requests for answer clips by the folder in their address, which keeps the request for
// the phrase book out of the number.
int ClipRequests(const json& dump) {
  int n = 0;
  for (const auto& r : dump["net"]["recent"])
    if (r["url"].get<std::string>().find("/sounds/") != std::string::npos) ++n;
  return n;
}

// Types the phrase into the room's text field and sends it.
std::string Say(const std::string& phrase, bool enter) {
  // Dumping the phrase as JSON puts it in quotes and escapes it, so spaces and quotation marks
  // stay within one argument and an empty phrase still appears as "".
  std::string s = "tap Canvas/WindowGameplay/GameplayButtons/TalkBar/InputPhrase\ntype " + json(phrase).dump() + "\nframes 2\n";
  s += enter ? "key Enter down\nkey Enter up\n" : "tap Canvas/WindowGameplay/GameplayButtons/TalkBar/SendButton\n";
  return s;
}

TEST(TalkingE2E, AnAnswerClipIsFetchedOnceDecodedAndSaidThenSaidFromMemory) {
  // The test needs the generated phrase book; without it the skip leaves the test before a server
  // is started.
  if (!std::filesystem::exists(pk::test::ServerProcess::ContentDir() + "/book.json"))
    GTEST_SKIP() << "this build generates no content";
  pk::test::ServerProcess server;
  ASSERT_TRUE(server.Running()) << server.startLog();
  pk::test::TempDir dir;
  // "Ты любишь меня?" has one answer, with spaces and "!" in its clip name.
  // Game time runs faster than the clock here: the waits are long enough for loopback HTTP on a
  // busy machine.
  const std::string script = "wait 5\n" + Say("Ты любишь меня?", true) + "wait 10\ndump first.json\n" +
                             Say("ТЫ ЛЮБИШЬ меня?", false) + "wait 10\ndump second.json\n";
  // The saved data goes to a fresh folder of its own, apart from the folder the dumps are written
  // to and read from.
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
  // The second phrase differs from the first in letter case and was sent with the button instead
  // of Enter. It still finds the same answer: two phrases, one download.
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
  // A lower bound, so entries can be added to the built-in book without touching the test.
  EXPECT_GE(Chat(dump)["book"]["items"].get<int>(), 300);
  std::vector<std::string> said = VoicePlays(dump);
  ASSERT_EQ(said.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // that the name begins with "error_".
  EXPECT_EQ(said[0].rfind("error_", 0), 0u) << said[0];
  EXPECT_NE(run.output.find("Phrase book not downloaded"), std::string::npos);
}

}  // namespace

namespace {

// Finds the face by its component, wherever it sits in the scene. The pointer leads into the dump
// that was passed in, and is null when no object has a face.
const nlohmann::json* FaceOf(const nlohmann::json& dump) {
  for (const auto& o : dump["objects"])
    if (o["components"].contains("PufkinFace")) return &o["components"]["PufkinFace"];
  return nullptr;
}

// A 440 Hz tone as a 16-bit WAV, the file-backed microphone's input.
void WriteTone(const std::string& path, double seconds) {
  // The sample count follows from the rate: 8 seconds give 352800 samples, or 705600 bytes of
  // sound data at two bytes each.
  const int rate = 44100;
  const auto n = static_cast<uint32_t>(seconds * rate);
  std::string d = "RIFF";
  // Appends the lowest byte first, as WAV requires, whatever the byte order of the machine. The
  // value 16 in four bytes becomes 16, 0, 0, 0.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the format chunk and
  // 8 for the data chunk's head make 36, plus two for each sample.
  put(36 + n * 2, 4);
  d += "WAVEfmt ";
  // The format chunk in order: its length of 16, PCM, one channel, the sample rate, 88200 bytes
  // per second, 2 bytes per sample frame and 16 bits per sample. The rate, byte rate and frame
  // size have to agree with each other.
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  d += "data";
  put(n * 2, 4);
  // The peak of 12000 fits well within 16 signed bits. Going through int16_t first keeps the bit
  // pattern of negative samples: -1 becomes 65535, written as two bytes of 255.
  for (uint32_t i = 0; i < n; ++i)
    put(static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / rate))), 2);
  std::ofstream(path, std::ios::binary) << d;
}

TEST(TalkingE2E, VoiceRepeatWithTheFileMicrophonePlaysBackRaisedWhileTheMouthMoves) {
  pk::test::TempDir dir, data;
  // The tone is longer than the three seconds recorded, so the input does not run out during the
  // recording.
  WriteTone(dir / "tone.wav", 8);
  const std::string button = "Canvas/WindowGameplay/RecordButton";
  // The first tap starts the recording and the second ends it and starts the playback. The first
  // dump comes two frames later, while the voice still sounds; the further 2.6 seconds outlast the
  // playback of about 2.4.
  const std::string script = "wait 1\ntap " + button + "\nwait 3\ntap " + button +
                             "\nframes 2\ndump played.json\nwait 2.6\ndump after.json\n";
  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data.path(), "--set",
                                  "audio.microphoneFile=" + (dir / "tone.wav"), "--script", "-"},
                                 dir.path(), script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  json played = pk::test::ReadJsonFile(dir / "played.json");
  const json& repeat = pk::test::DumpedComponent(played, button, "PitchAudioSource");
  EXPECT_EQ(repeat["recordings"], 1);
  // Playing at pitch 1.25 also shortens the sound: 3 s / 1.25 = 2.4 s, the same as 3 * 0.8. The
  // tolerance leaves room for frame timing.
  EXPECT_NEAR(repeat["lastTalk"].get<double>(), 3 * 0.8, 0.1);
  // Without this flag the loop would pass even if nothing had been played on the button's channel.
  bool heard = false;
  for (const auto& p : played["audio"]["plays"])
    if (p["channel"] == button) {
      heard = true;
      EXPECT_FLOAT_EQ(p["pitch"].get<float>(), 1.25f);
    }
  EXPECT_TRUE(heard);
  ASSERT_TRUE(FaceOf(played));
  EXPECT_TRUE((*FaceOf(played))["talking"].get<bool>());
  json after = pk::test::ReadJsonFile(dir / "after.json");
  EXPECT_FALSE((*FaceOf(after))["talking"].get<bool>());
}

TEST(TalkingE2E, TheSpeechButtonShowsOnlyWithARecogniserAndItsTextIsAnswered) {
  pk::test::TempDir dir, data, data2;
  WriteTone(dir / "voice.wav", 8);
  const std::string speak = "Canvas/WindowGameplay/SpeechButton";
  // This run sets neither a microphone file nor a scripted text, so the button has to stay hidden.
  // The second run gets its own data folder and inherits nothing from this one.
  auto hidden = pk::test::RunPufkin({"--headless", "--data-dir", data.path(), "--script", "-"}, dir.path(),
                                    "wait 0.5\ndump hidden.json\n");
  ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
  EXPECT_FALSE(pk::test::ActiveInDump(pk::test::ReadJsonFile(dir / "hidden.json"), speak));

  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data2.path(), "--set",
                                  "audio.microphoneFile=" + (dir / "voice.wav"), "--set",
                                  R"(speech.scripted=["Как тебя зовут?"])", "--script", "-"},
                                 dir.path(), "wait 0.5\ntap " + speak + "\nwait 1.5\ntap " + speak + "\nframes 3\ndump spoken.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  json spoken = pk::test::ReadJsonFile(dir / "spoken.json");
  EXPECT_TRUE(pk::test::ActiveInDump(spoken, speak));
  EXPECT_EQ(pk::test::DumpedComponent(spoken, speak, "SpeechInput")["lastText"], "Как тебя зовут?");
  // The recogniser's text keeps its capital letter, while the chat holds the phrase in lower case.
  EXPECT_EQ(Chat(spoken)["lastPhrase"], "как тебя зовут?");
}

}  // namespace

namespace {

TEST(TalkingE2E, EveryFifthPhraseShowsAnInterstitialAnsweredOrNot) {
  pk::test::TempDir dir, data;
  std::string script = "wait 6\n";  // the house adverts load
  for (int i = 1; i <= 4; ++i) script += Say("фраза " + std::to_string(i), false) + "wait 0.5\n";
  // The first dump is taken between the fourth and fifth phrases, so the two dumps show the
  // counter just before and just after the advert.
  script += "dump four.json\n" + Say("", false) + "wait 0.5\ndump five.json\n";
  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data.path(), "--script", "-"}, dir.path(), script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  json four = pk::test::ReadJsonFile(dir / "four.json"), five = pk::test::ReadJsonFile(dir / "five.json");
  // These point into the two dumps and stay null if no object has the component, which the
  // assertion below checks before they are used.
  const json* ads4 = nullptr;
  const json* ads5 = nullptr;
  for (const auto& o : four["objects"])
    if (o["components"].contains("AdsManager")) ads4 = &o["components"]["AdsManager"];
  for (const auto& o : five["objects"])
    if (o["components"].contains("AdsManager")) ads5 = &o["components"]["AdsManager"];
  ASSERT_TRUE(ads4 && ads5);
  EXPECT_EQ((*ads4)["messageCount"], 4);
  EXPECT_FALSE((*ads4)["showingFullScreen"].get<bool>());
  EXPECT_EQ((*ads5)["messageCount"], 0);  // the fifth, an empty one, counts too
  EXPECT_EQ((*ads5)["provider"]["showing"], "interstitial");
  // The advert counter started again at 0, but the chat's own count runs on and includes the empty
  // phrase.
  EXPECT_EQ(Chat(five)["phrases"], 5);
}

}  // namespace

namespace {

// A content folder with a broken book and clips that are not MP3s (one empty, one a truncated
// real MP3 head), served by the real server.
TEST(TalkingE2E, ABrokenBookAndBrokenClipsKeepTheGameGoingWithErrorClips) {
  pk::test::TempDir content, dir, data;
  // Opening a file for writing does not create its folder, so this has to come first.
  std::filesystem::create_directories(content / "sounds");
  // This is valid JSON but an object instead of an array, so the book is refused for its shape and
  // the built-in one stays.
  std::ofstream(content / "book.json") << "{\"this is\": \"not a book\"}";
  // The index below leads two answers to this file and the third to the other one, so whichever of
  // the three is picked, its clip cannot be decoded.
  std::ofstream(content / "sounds/0123456789abcdef.mp3") << "ID3-not-really";
  std::ofstream(content / "sounds/fedcba9876543210.mp3", std::ios::binary) << std::string("\xFF\xFB\x90\x64", 4);
  // The built-in book's greeting answers with these names.
  std::ofstream(content / "sounds/index.json") << R"({"Привет! Я Пуфкин!": "0123456789abcdef.mp3",
      "Приветик, дружочек!": "0123456789abcdef.mp3", "Здравствуй! Как я рад тебя видеть!": "fedcba9876543210.mp3"})";
  pk::test::ServerProcess server({"--content", content.path()});
  ASSERT_TRUE(server.Running()) << server.startLog();
  std::string script = "wait 5\n";
  // The same phrase three times, each with time for its own fetch to fail, shows whether a failure
  // is remembered.
  for (int i = 0; i < 3; ++i) script += Say("Привет!", false) + "wait 6\n";
  script += "dump broken.json\n";
  auto run = pk::test::RunPufkin({"--headless", "--data-dir", data.path(), "--set",
                                  "server.contentUrl=" + server.ContentUrl(), "--script", "-"},
                                 dir.path(), script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  json dump = pk::test::ReadJsonFile(dir / "broken.json");
  EXPECT_EQ(Chat(dump)["bookSource"], "built-in");
  EXPECT_NE(run.output.find("the top level is not an array of entries; keeping the current book"), std::string::npos);
  EXPECT_TRUE(Chat(dump)["clips"].empty());
  std::vector<std::string> said = VoicePlays(dump);
  // Each phrase still gets exactly one sound, so a broken clip leads to an error clip and not to
  // silence.
  ASSERT_EQ(said.size(), 3u);
  for (const std::string& clip : said) EXPECT_EQ(clip.rfind("error_", 0), 0u) << clip;
  EXPECT_EQ(Chat(dump)["clipDownloads"], 3);  // nothing cached: asked again each time
}

}  // namespace
