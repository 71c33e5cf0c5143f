// Speech input: a recorded phrase goes to the recogniser and its text reaches Pufkin on the game's
// thread; the program backend runs the configured recogniser on a WAV file.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/settings.h"
#include "game/conversation/speech_input.h"
#include "tests/audio/audio_test_util.h"
#include "tests/conversation/conversation_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin::test {
namespace {

// Asks until the program has answered (it runs on its own; the game asks once a frame).
std::optional<std::string> Wait(SpeechRecognizer& r) {
  for (int i = 0; i < 500; ++i) {
    if (auto text = r.Poll()) return text;
    if (!r.busy()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::vector<float> Tone() { return pk::test::Sine(300, 0.5, 16000); }

TEST(SpeechProgram, TheProgramGetsAWavAndItsOutputIsTheText) {
  pk::test::TempDir dir;
  struct Case { const char* script; std::optional<std::string> text; } cases[] = {
      // The WAV is the last argument: a real 16 kHz mono file with the recording in it.
      {R"sh(test "$(head -c 4 "$1")" = RIFF && test $(wc -c < "$1") -gt 16000 && echo '  Привет, Пуфкин!  ')sh",
       "Привет, Пуфкин!"},
      {"exit 3", ""},                          // a failing recogniser: not understood
      {"printf '\\377\\376'", ""},             // not UTF-8: dropped
      {"head -c 100000 /dev/zero | tr '\\0' a", std::string(ProgramRecognizer::kMaxOutput, 'a')},
      {"sleep 30", ""},                        // over the time-out: stopped
  };
  for (const Case& c : cases) {
    ProgramRecognizer r("/bin/sh", {"-c", c.script, "recogniser"}, dir.path(), 0.5f);
    ASSERT_TRUE(r.Recognize(Tone(), 16000)) << c.script;
    EXPECT_TRUE(r.busy());
    EXPECT_EQ(Wait(r), c.text) << c.script;
    EXPECT_FALSE(r.busy());
    EXPECT_FALSE(std::filesystem::exists(dir / "speech.wav")) << "the recording is removed";
  }
  ProgramRecognizer missing("/no/such/recogniser", {}, dir.path(), 1);
  EXPECT_FALSE(missing.Recognize(Tone(), 16000));
}

TEST(SpeechProgram, SettingsChooseTheRecogniser) {
  pk::Settings s;
  EXPECT_EQ(SpeechRecognizer::FromSettings(s, "/tmp"), nullptr);  // none: the button hides
  s.Set("speech.program", "/usr/bin/my-recogniser");
  s.Set("speech.args", nlohmann::json::array({"--lang", "ru"}));
  auto program = SpeechRecognizer::FromSettings(s, "/tmp");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->name(), "/usr/bin/my-recogniser");
  s.Set("speech.scripted", nlohmann::json::array({"привет"}));
  EXPECT_EQ(SpeechRecognizer::FromSettings(s, "/tmp")->name(), "scripted");
}

TEST(SpeechButton, ARecordedPhraseIsAnsweredLikeATypedOne) {
  pk::test::TempDir dir;
  const std::string voice = dir / "voice.wav";
  ASSERT_TRUE(pk::test::WriteSoundFile(voice, pk::test::Sine(300, 5, 44100), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  ConversationWorld w(voice);
  ChatController* chat = w.AddChat(R"([{"PhraseType": "Or", "Question": "привет", "Answers": "hello"}])");
  auto* speech = w.world.CreateObject("SpeechButton")->AddComponent<SpeechInput>();
  auto scripted = std::make_unique<ScriptedRecognizer>(std::vector<std::string>{"Привет!", ""});
  ScriptedRecognizer* recogniser = scripted.get();
  speech->recognizer = std::move(scripted);

  speech->_Speak_();
  EXPECT_TRUE(speech->listening());
  for (int i = 0; i < 60; ++i) w.Frame();  // 1.2 s
  speech->_Speak_();
  EXPECT_FALSE(speech->listening());
  EXPECT_NEAR(recogniser->lastSamples(), 1.2 * SpeechInput::kFrequency, SpeechInput::kFrequency * 0.05);
  w.Frame();
  nlohmann::json dump;
  chat->Dump(dump);
  EXPECT_EQ(dump["lastAnswer"], "hello");
  EXPECT_EQ(dump["phrases"], 1);

  // Nothing understood: Pufkin asks again, nothing is answered.
  speech->_Speak_();
  for (int i = 0; i < 10; ++i) w.Frame();
  speech->_Speak_();
  w.Frame();
  EXPECT_EQ(RoomWorld::DialogText(*w.dialog), SpeechInput::kNotUnderstood);
  chat->Dump(dump);
  EXPECT_EQ(dump["phrases"], 1);
}

}  // namespace
}  // namespace pufkin::test
