/*
 * Records the player's voice and plays it back at another pitch while Pufkin's face talks. _Rec_
 * is the switch: it calls StartRecord, or EndRecord when the microphone is already running. Update
 * drives it from the R key, adds up length and stops a recording that runs too long. Music paused
 * for the recording comes back through a delayed MusicOn.
 */
#include "game/conversation/pitch_audio_source.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/animation/animator.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_face.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

void PitchAudioSource::Start() {
  source_ = object().GetComponent<pk::AudioSource>();
  ShowRecording(false);
}

void PitchAudioSource::_Rec_() {
  pk::Microphone& mic = world().EnsureService<pk::Audio>().microphone();
  if (mic.IsRecording("")) {
    EndRecord(true);
    return;
  }
  if (mic.devices().empty()) {
    // The game goes on; the player learns why nothing happens.
    if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world())) dialog->OpenInfo(kNoMicrophone, nullptr);
    return;
  }
  StartRecord();
}

void PitchAudioSource::StartRecord() {
  pk::AudioSource* player = source_.Get();
  if (!player) {
    pk::Log::Error("PitchAudioSource: no clip player on ", object().name());
    return;
  }
  pk::Microphone& mic = world().EnsureService<pk::Audio>().microphone();
  pk::AudioClipPtr clip = mic.Start("", true, kClipSeconds, kFrequency);
  if (!clip) return;  // the microphone went away between the check and now (logged there)
  // Paused once the microphone has really started, and noted only if music was playing, so MusicOn
  // won't resume music that was already silent.
  if (SoundManager* sound = SoundManager::Instance.Get()) {
    if (pk::AudioSource* music = sound->music.Get(); music && music->isPlaying()) {
      sound->PauseMusic(true);
      pausedMusic_ = true;
    }
  }
  player->Stop();
  ShowRecording(true);
  length = 0;
  isRecording_ = true;
  clip->SetName("VoiceRepeat");
  // The player gets the clip while it is still being filled; EndRecord later plays this same clip.
  player->clip = clip;
}

void PitchAudioSource::EndRecord(bool play) {
  ShowRecording(false);
  const bool wasRecording = isRecording_;
  isRecording_ = false;
  pk::Microphone& mic = world().EnsureService<pk::Audio>().microphone();
  if (!mic.devices().empty()) mic.End("");
  if (play && wasRecording) {
    if (pk::AudioSource* player = source_.Get(); player && player->clip) {
      player->pitch = kPitch;
      // With sounds off the clip plays at zero volume, and the face still talks.
      player->volume = SaveManager::soundsOn() ? 1.0f : 0.0f;
      player->Play();
    }
    lastTalk_ = length * kTalkShare;
    if (PufkinAnimation* anim = PufkinAnimation::Instance.Get())
      if (PufkinFace* face = anim->object().GetComponent<PufkinFace>()) face->Talk(lastTalk_);
    ++recordings_;
  }
  // The delay is the recorded length, so this has to come before length is reset.
  if (wasRecording) Invoke(&PitchAudioSource::MusicOn, length);
  length = 0;
}

// The music the recording paused comes back once Pufkin has said it.
void PitchAudioSource::MusicOn() {
  if (!pausedMusic_) return;
  pausedMusic_ = false;
  if (SoundManager* sound = SoundManager::Instance.Get()) sound->PauseMusic(false);
}

void PitchAudioSource::Update(const pk::Time& time) {
  const pk::Input& input = world().input();
  pk::InputField* field = typingField.Get();
  // Typing the letter R into the focused field must not start a recording.
  if (!field || !field->isFocused()) {
    if (input.KeyDown(pk::Key::R)) _Rec_();
    // Without the isRecording_ test, letting go of R after the time limit had ended a recording
    // would start a new one.
    if (input.KeyUp(pk::Key::R) && isRecording_) _Rec_();
  }
  if (isRecording_) length += time.deltaTime;
  // EndRecord sets length to zero, so the button's fill empties in this same frame.
  if (length > kMaxSeconds) EndRecord(true);
  if (pk::Image* fill = buttonImage.Get()) fill->fillAmount = length / kMaxSeconds;
}

void PitchAudioSource::OnDisable() {
  // Stops the microphone without playing the recording back.
  if (isRecording_) EndRecord(false);
}

void PitchAudioSource::ShowRecording(bool recording) {
  if (pk::Object* o = imageMicro.Get()) o->SetActive(!recording);
  if (pk::Object* o = imageBw.Get()) o->SetActive(recording);
}

void PitchAudioSource::Dump(nlohmann::json& out) const {
  out["length"] = length;
  out["isRecording"] = isRecording_;
  out["recordings"] = recordings_;
  out["lastTalk"] = lastTalk_;
  if (pk::AudioSource* s = source_.Get()) out["pitch"] = s->pitch;
}

}  // namespace pufkin
