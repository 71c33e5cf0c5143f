#include "engine/audio/microphone.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace pk {

class Microphone::Backend {
 public:
  virtual ~Backend() = default;
  virtual std::vector<std::string> Devices() = 0;
  virtual bool Open(const std::string& device, int frequency) = 0;
  virtual void Close() = 0;
  // Appends what was captured since the last call (mono samples at the opened frequency).
  virtual void Take(int64_t elapsedMicros, std::vector<float>& out) = 0;
};

namespace {

// SDL2 capture. SDL queues what the device delivers on its own thread; we take it once a frame.
class SdlBackend final : public Microphone::Backend {
 public:
  ~SdlBackend() override {
    Close();
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::vector<std::string> Devices() override {
    std::vector<std::string> out;
    if (!Init()) return out;
    int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
      if (const char* name = SDL_GetAudioDeviceName(i, 1)) out.emplace_back(name);
    return out;
  }
  bool Open(const std::string& device, int frequency) override {
    Close();
    if (!Init()) return false;
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts the device's own format to exactly what we asked for.
    id_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
    if (id_ == 0) {
      Log::Warning("Microphone could not be opened: ", SDL_GetError());
      return false;
    }
    SDL_PauseAudioDevice(id_, 0);
    return true;
  }
  void Close() override {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = 0;
  }
  void Take(int64_t, std::vector<float>& out) override {
    if (id_ == 0) return;
    float buf[4096];
    for (;;) {
      Uint32 got = SDL_DequeueAudio(id_, buf, sizeof buf);
      if (got == 0) break;
      out.insert(out.end(), buf, buf + got / sizeof(float));
    }
  }

 private:
  bool Init() {
    if (initialised_) return true;
    if (failed_) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      failed_ = true;
      Log::Warning("No audio capture: ", SDL_GetError());
      return false;
    }
    initialised_ = true;
    return true;
  }
  bool initialised_ = false;
  bool failed_ = false;
  SDL_AudioDeviceID id_ = 0;
};

// A sound file "heard" by the microphone, delivered in step with the frames' real time: a test
// running frames of 1/60 s as fast as the CPU allows records exactly what a player would in
// those seconds. After the file ends the room is quiet.
class FileBackend final : public Microphone::Backend {
 public:
  explicit FileBackend(std::string path) : path_(std::move(path)) {}
  std::vector<std::string> Devices() override {
    if (!std::filesystem::exists(path_)) return {};
    return {"File microphone: " + std::filesystem::path(path_).filename().string()};
  }
  bool Open(const std::string&, int frequency) override {
    auto clip = AudioClip::Load(path_);
    if (!clip) return false;
    // Mono at the asked-for rate (linear interpolation is plenty for a test signal).
    const int ch = clip->channels();
    const auto& d = clip->data();
    std::vector<float> mono(static_cast<size_t>(clip->samples()));
    for (size_t i = 0; i < mono.size(); ++i) {
      float s = 0;
      for (int c = 0; c < ch; ++c) s += d[i * static_cast<size_t>(ch) + static_cast<size_t>(c)];
      mono[i] = s / static_cast<float>(ch);
    }
    if (clip->frequency() == frequency) {
      samples_ = std::move(mono);
    } else {
      double ratio = static_cast<double>(clip->frequency()) / frequency;
      size_t n = static_cast<size_t>(static_cast<double>(mono.size()) / ratio);
      samples_.resize(n);
      for (size_t i = 0; i < n; ++i) {
        double x = static_cast<double>(i) * ratio;
        size_t a = static_cast<size_t>(x);
        size_t b = std::min(a + 1, mono.size() - 1);
        double k = x - static_cast<double>(a);
        samples_[i] = static_cast<float>(mono[a] * (1 - k) + mono[b] * k);
      }
    }
    frequency_ = frequency;
    elapsedMicros_ = 0;
    delivered_ = 0;
    return true;
  }
  void Close() override { samples_.clear(); }
  void Take(int64_t elapsedMicros, std::vector<float>& out) override {
    elapsedMicros_ += std::max<int64_t>(elapsedMicros, 0);
    int64_t due = elapsedMicros_ * frequency_ / 1000000;
    for (; delivered_ < due; ++delivered_)
      out.push_back(delivered_ < static_cast<int64_t>(samples_.size()) ? samples_[static_cast<size_t>(delivered_)] : 0.f);
  }

 private:
  std::string path_;
  std::vector<float> samples_;
  int frequency_ = 44100;
  int64_t elapsedMicros_ = 0;
  int64_t delivered_ = 0;
};

}  // namespace

Microphone::Microphone(std::string microphoneFile) : file_(std::move(microphoneFile)) {
  if (file_.empty()) backend_ = std::make_unique<SdlBackend>();
  else backend_ = std::make_unique<FileBackend>(file_);
}

Microphone::~Microphone() {
  if (recording_) backend_->Close();
}

const std::vector<std::string>& Microphone::devices() {
  if (!listed_) {
    devices_ = backend_->Devices();
    listed_ = true;
    if (devices_.empty() && !saidNoDevice_) {
      saidNoDevice_ = true;
      Log::Warning("No microphone: voice recording is off");
    }
  }
  return devices_;
}

bool Microphone::Matches(std::string_view device) const {
  return recording_ && (device.empty() || device == recordingDevice_);
}

AudioClipPtr Microphone::Start(std::string_view device, bool loop, int lengthSec, int frequency) {
  const auto& list = devices();
  if (list.empty()) return nullptr;
  std::string name = device.empty() ? list.front() : std::string(device);
  if (std::find(list.begin(), list.end(), name) == list.end()) {
    Log::Warning("No such microphone: ", name);
    return nullptr;
  }
  // The recording is one clip held in memory: an hour at most, which also keeps its sample count
  // from overflowing.
  constexpr int kMaxLengthSec = 3600, kMaxFrequency = 192000;
  if (lengthSec <= 0 || frequency <= 0 || lengthSec > kMaxLengthSec || frequency > kMaxFrequency) {
    Log::Warning("Microphone recording needs a length and a rate, got ", lengthSec, " s at ", frequency, " Hz");
    return nullptr;
  }
  End(recordingDevice_);
  // The system's first device is opened as "the default" so SDL's own choice applies.
  bool first = name == list.front();
  if (!backend_->Open(first ? std::string() : name, frequency)) return nullptr;
  clip_ = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
  recordingDevice_ = name;
  loop_ = loop;
  position_ = 0;
  recording_ = true;
  Log::Info("Microphone recording: ", name, ", ", lengthSec, " s at ", frequency, " Hz", loop ? ", looping" : "");
  return clip_;
}

bool Microphone::IsRecording(std::string_view device) const { return Matches(device); }

int64_t Microphone::GetPosition(std::string_view device) const { return Matches(device) ? position_ : 0; }

void Microphone::End(std::string_view device) {
  if (!Matches(device)) return;
  backend_->Close();
  recording_ = false;
  position_ = 0;
  clip_.reset();  // the caller keeps its own pointer to the recording
}

void Microphone::Write(const float* samples, size_t count) {
  const int64_t frames = clip_->samples();
  while (count > 0 && recording_) {
    size_t room = static_cast<size_t>(frames - position_);
    size_t n = std::min(room, count);
    clip_->SetData(samples, n, position_);
    samples += n;
    count -= n;
    position_ += static_cast<int64_t>(n);
    if (position_ >= frames) {
      if (loop_) {
        position_ = 0;
      } else {
        // A one-shot recording stops when its clip is full.
        backend_->Close();
        recording_ = false;
        clip_.reset();
      }
    }
  }
}

void Microphone::Pump(int64_t elapsedMicros) {
  if (!recording_) return;
  std::vector<float> got;
  backend_->Take(elapsedMicros, got);
  // More than a whole loop at once (a long stall) would only overwrite itself: keep the newest.
  size_t cap = static_cast<size_t>(clip_->samples());
  if (loop_ && got.size() > cap) {
    size_t skip = got.size() - cap;
    position_ = (position_ + static_cast<int64_t>(skip)) % clip_->samples();
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(skip));
  }
  if (!got.empty()) Write(got.data(), got.size());
}

void Microphone::Dump(nlohmann::json& out) const {
  out["file"] = file_;
  out["devices"] = devices_;
  out["recording"] = recording_;
  if (recording_) {
    out["device"] = recordingDevice_;
    out["position"] = position_;
    out["lengthSamples"] = clip_->samples();
    out["loop"] = loop_;
  }
}

}  // namespace pk
