#pragma once
// Voice repeat: the record button takes up to 10 seconds from the microphone into a looping
// 6-second clip and plays it back through its own clip player at a raised pitch while Pufkin's
// mouth moves. Press to start and press again to hear it (or hold R on a keyboard).
#include <nlohmann/json_fwd.hpp>
#include <functional>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pk {
class AudioSource;
class Image;
class InputField;
class Object;
}  // namespace pk

namespace pufkin {

class PitchAudioSource final : public pk::Component {
 public:
  // --- designer-set
  pk::Handle<pk::Image> buttonImage;  // fill = recorded seconds / kMaxSeconds
  pk::Handle<pk::Object> imageMicro;  // shown while idle
  pk::Handle<pk::Object> imageBw;     // shown while recording
  // While the player types here, R is a letter, not the record key.
  pk::Handle<pk::InputField> typingField;

  float length = 0;  // seconds recorded in the current recording

  static constexpr int kClipSeconds = 6;
  static constexpr int kFrequency = 44100;
  static constexpr float kMaxSeconds = 10;
  // The mouth moves for this share of the recording; the clip player's pitch is its inverse, so
  // the mouth stops when the speech in the clip does.
  static constexpr float kTalkShare = 0.8f;
  static constexpr float kPitch = 1.0f / kTalkShare;  // 1.25
  static constexpr const char* kNoMicrophone =
      "Я не слышу микрофона :( Подключи его, и я повторю всё, что ты скажешь!";

  void _Rec_();
  void MusicOn();
  bool isRecording() const { return isRecording_; }
  pk::AudioSource* source() const { return source_.Get(); }

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void OnDisable() override;

 private:
  void StartRecord();
  void EndRecord(bool play);
  void ShowRecording(bool recording);

  pk::Handle<pk::AudioSource> source_;
  bool isRecording_ = false;
  bool pausedMusic_ = false;
  float lastTalk_ = 0;
  int recordings_ = 0;
};

}  // namespace pufkin
