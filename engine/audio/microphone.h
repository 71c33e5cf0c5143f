#pragma once
// Microphone capture into a clip. A recording writes into a clip of a fixed length; a looping one
// wraps and overwrites its own beginning, as a tape loop does. With no microphone the device list
// is empty and Start gives nothing: callers treat that as "no microphone" and the game goes on.
//
// Backends: SDL2 audio capture (the real one; SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILEIN feeds
// it from a raw file), or a sound file played into the clip in step with the frames' real time (the
// file-backed microphone of tests and scripted runs, chosen with AudioOptions::microphoneFile).
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace pk {

class Microphone {
 public:
  class Backend;
  explicit Microphone(std::string microphoneFile = "");
  ~Microphone();
  Microphone(const Microphone&) = delete;
  Microphone& operator=(const Microphone&) = delete;

  const std::vector<std::string>& devices();
  // Starts recording `device` ("" = the first one) into a new clip of lengthSec seconds at
  // `frequency` samples per second, mono. Null (and a log line once) when there is no such device.
  // Starting a device that records already restarts it into a new clip.
  AudioClipPtr Start(std::string_view device, bool loop, int lengthSec, int frequency);
  bool IsRecording(std::string_view device) const;
  // The frame of the clip the next captured sample goes to.
  int64_t GetPosition(std::string_view device) const;
  void End(std::string_view device);

  // Moves captured samples into the clip; the audio service calls it at the end of every frame
  // with the real time that passed.
  void Pump(int64_t elapsedMicros);
  void Dump(nlohmann::json& out) const;

 private:
  bool Matches(std::string_view device) const;
  void Write(const float* samples, size_t count);

  std::string file_;
  std::unique_ptr<Backend> backend_;
  std::vector<std::string> devices_;
  bool listed_ = false;
  bool saidNoDevice_ = false;
  std::string recordingDevice_;
  AudioClipPtr clip_;
  bool loop_ = false;
  int64_t position_ = 0;
  bool recording_ = false;
};

}  // namespace pk
