#pragma once
// Speech input: the speech button records a phrase from the microphone and hands it to a
// recogniser; the recognised text is announced on the game's thread and Pufkin answers it like a
// typed phrase. Recognisers: a program the player configures (it gets a WAV file and prints the
// text, see docs/speech.md) and a scripted one for tests. With none configured the button hides.
#include <nlohmann/json_fwd.hpp>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"

namespace pk {
class Image;
class Object;
class Settings;
class Text;
}  // namespace pk

namespace pufkin {

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  // Starts recognising one recording (mono samples, -1..1). False when it cannot start.
  virtual bool Recognize(const std::vector<float>& samples, int frequency) = 0;
  // Asked once a frame while busy: the text once it is ready ("" when nothing was understood).
  virtual std::optional<std::string> Poll() = 0;
  virtual bool busy() const = 0;
  virtual void Cancel() {}
  virtual std::string name() const = 0;

  // The recogniser the settings ask for: "speech.scripted" (a list of phrases, for tests), else
  // "speech.program" with "speech.args"; null when neither is set.
  static std::unique_ptr<SpeechRecognizer> FromSettings(const pk::Settings& settings, const std::string& dataDir);
};

// Hands out the given phrases in turn, one per recording (the same last one when they run out).
class ScriptedRecognizer final : public SpeechRecognizer {
 public:
  explicit ScriptedRecognizer(std::vector<std::string> phrases) : phrases_(std::move(phrases)) {}
  bool Recognize(const std::vector<float>& samples, int frequency) override;
  std::optional<std::string> Poll() override;
  bool busy() const override { return pending_; }
  std::string name() const override { return "scripted"; }
  size_t recordings() const { return next_; }
  int lastSamples() const { return lastSamples_; }

 private:
  std::vector<std::string> phrases_;
  size_t next_ = 0;
  bool pending_ = false;
  int lastSamples_ = 0;
};

// Runs a recogniser program: `program args... FILE.wav`, no shell in between. Whatever it prints
// on standard output is the text (trimmed, at most kMaxOutput bytes, valid UTF-8 only). A program
// that runs longer than the time-out is stopped and counts as not understood.
class ProgramRecognizer final : public SpeechRecognizer {
 public:
  ProgramRecognizer(std::string program, std::vector<std::string> args, std::string workDir, float timeoutSeconds);
  ~ProgramRecognizer() override;
  bool Recognize(const std::vector<float>& samples, int frequency) override;
  std::optional<std::string> Poll() override;
  bool busy() const override { return pid_ > 0; }
  void Cancel() override;
  std::string name() const override { return program_; }

  static constexpr size_t kMaxOutput = 4096;

 private:
  void Finish();
  std::string program_;
  std::vector<std::string> args_;
  std::string workDir_;
  float timeoutSeconds_;
  std::string wavPath_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  double startedAt_ = 0;
};

// A WAV file (16-bit PCM, mono) of the samples. False when it cannot be written.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int frequency);

class SpeechInput final : public pk::Component {
 public:
  // Every recognised phrase, on the game's thread.
  static inline pk::Event<std::string> recognized;

  // --- designer-set
  pk::Handle<pk::Image> buttonImage;   // fill: the recording's share of kMaxSeconds
  pk::Handle<pk::Object> imageIdle;    // shown while idle
  pk::Handle<pk::Object> imageListen;  // shown while listening or thinking
  pk::Handle<pk::Text> statusText;     // "Слушаю..." / "Думаю..."
  std::unique_ptr<SpeechRecognizer> recognizer;

  static constexpr float kMaxSeconds = 8;
  static constexpr int kFrequency = 16000;
  static constexpr const char* kListening = "Слушаю...";
  static constexpr const char* kThinking = "Думаю...";
  static constexpr const char* kNoMicrophone = "Я не слышу микрофона :( Подключи его и скажи мне что-нибудь!";
  static constexpr const char* kNotUnderstood = "Я не расслышал. Скажи ещё раз!";

  void _Speak_();
  bool listening() const { return listening_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Update(const pk::Time& time) override;
  void OnDisable() override;

 private:
  void Stop(bool recognise);
  void ShowState();
  bool listening_ = false;
  float length_ = 0;
  pk::AudioClipPtr clip_;
  std::string lastText_;
  int phrases_ = 0;
};

}  // namespace pufkin
