/*
 * Keeps track of the game's sounds and plays them through OpenAL when there is a device.
 * Positions, playing flags and the play log belong to the engine and advance by frame time in
 * EndFrame, so sounds start and end alike with or without a device; the OpenAL voices merely
 * follow. Registered AudioSources can be paused, sought and looped, while effects are started once
 * and forgotten. Whole clips share cached buffers from BufferFor, and streamed ones are read piece
 * by piece in PumpStream. Buffers that may still be in use wait in retiredBuffers_ until OpenAL
 * lets them go.
 */
#include "engine/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"

namespace pk {

namespace {

constexpr size_t kDumpedPlays = 32;
constexpr int kStreamChunkDivisor = 4;  // a streamed buffer holds a quarter of a second

const char* OutputName(AudioOptions::Output o) {
  switch (o) {
    case AudioOptions::Output::Device: return "device";
    case AudioOptions::Output::Null: return "null";
    case AudioOptions::Output::Wave: return "wave";
    case AudioOptions::Output::None: return "none";
  }
  return "device";
}

// OpenAL takes 16-bit PCM everywhere; mono and stereo pass as they are, more channels fold to mono.
void ToPcm16(const float* in, size_t frames, int channels, std::vector<int16_t>& out, ALenum& format) {
  // Only exactly two channels stay stereo; one, three or six all come out as mono.
  int outCh = channels == 2 ? 2 : 1;
  format = outCh == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  out.resize(frames * static_cast<size_t>(outCh));
  for (size_t f = 0; f < frames; ++f) {
    if (channels <= 2) {
      for (int c = 0; c < outCh; ++c) {
        // Clamping comes before scaling because a sample of 1.5 would become about 49150, which
        // does not fit in 16 bits.
        float s = std::clamp(in[f * static_cast<size_t>(channels) + static_cast<size_t>(c)], -1.f, 1.f);
        out[f * static_cast<size_t>(outCh) + static_cast<size_t>(c)] = static_cast<int16_t>(std::lrint(s * 32767.f));
      }
    } else {
      float s = 0;
      for (int c = 0; c < channels; ++c) s += in[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
      // The channels are averaged, not summed: six channels at 0.5 sum to 3 and would clip, while
      // their average stays 0.5.
      out[f] = static_cast<int16_t>(std::lrint(std::clamp(s / static_cast<float>(channels), -1.f, 1.f) * 32767.f));
    }
  }
}

// Clip names are joined to the search directories, so names that could lead out of them are
// refused. The test for ".." looks at whole path parts: "sfx/jump" and "a..b" pass, "sfx/../jump"
// does not.
bool SafeClipName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  for (const auto& part : std::filesystem::path(name))
    if (part == "..") return false;
  return true;
}

}  // namespace

// An effect lives by the engine's clock: positionFrames counts clip frames, and the effect is
// dropped when it reaches the clip's length. A source of 0 means it has no voice and runs its time
// in silence.
struct Audio::Effect {
  AudioClipPtr clip;
  float volume = 1;
  float pitch = 1;
  double positionFrames = 0;
  bool startedThisFrame = true;
  ALuint source = 0;
};

// The weak pointer keeps the cache from holding clips in memory. The raw pointer is a quick first
// test, and locking the weak one rules out a new clip that landed on a dead one's address. The
// version tells whether the samples changed since the upload.
struct Audio::CachedBuffer {
  std::weak_ptr<AudioClip> clip;
  const AudioClip* raw = nullptr;
  uint64_t version = 0;
  ALuint buffer = 0;
};

// --- options

bool AudioOptions::ParseOutput(std::string_view text, Output& out) {
  // On an unknown word the output argument is left untouched, so callers keep the choice they had
  // before.
  if (text == "device" || text == "auto") out = Output::Device;
  else if (text == "null") out = Output::Null;
  else if (text == "wave") out = Output::Wave;
  else if (text == "none") out = Output::None;
  else return false;
  return true;
}

AudioOptions AudioOptions::FromEnvironment() {
  AudioOptions o;
  if (const char* env = std::getenv("PUFKIN_AUDIO")) {
    std::string_view v(env);
    // The long form carries a file name: "wave:out.wav" selects wave output into out.wav. Plain
    // "wave" leaves the name empty, and OpenDevice falls back to its own.
    if (v.substr(0, 5) == "wave:") {
      o.output = Output::Wave;
      o.waveFile = std::string(v.substr(5));
    } else if (!ParseOutput(v, o.output)) {
      Log::Warning("PUFKIN_AUDIO: unknown output '", v, "', using the sound card");
    }
  }
  if (const char* mic = std::getenv("PUFKIN_MICROPHONE_FILE")) o.microphoneFile = mic;
  return o;
}

AudioOptions AudioOptions::FromSettings(const Settings& settings) {
  // The environment gives the starting values, and each setting that is present replaces its own
  // field only. An unknown output name in the settings leaves the environment's output in force.
  AudioOptions o = FromEnvironment();
  if (settings.Has("audio.output")) {
    std::string v = settings.GetString("audio.output");
    if (!ParseOutput(v, o.output)) Log::Warning("audio.output: unknown output '", v, "'");
  }
  if (settings.Has("audio.waveFile")) o.waveFile = settings.GetString("audio.waveFile");
  if (settings.Has("audio.microphoneFile")) o.microphoneFile = settings.GetString("audio.microphoneFile");
  return o;
}

// --- service

Audio::Audio(World& world) : Audio(world, AudioOptions::FromSettings(world.settings())) {}

// The microphone reads its file from options_ because the parameter has been moved from by then.
// This works only while options_ is declared before microphone_ in the class.
Audio::Audio(World& world, AudioOptions options)
    : world_(world), options_(std::move(options)), microphone_(options_.microphoneFile) {
  OpenDevice();
}

Audio::~Audio() {
  // Voices must go while the context still exists. Clearing audio_ tells a source that outlives
  // this service that it is gone.
  for (AudioSource* s : sources_) {
    StopBackend(*s);
    s->audio_ = nullptr;
  }
  sources_.clear();
  CloseDevice();
}

void Audio::OpenDevice() {
  if (options_.output == AudioOptions::Output::None) {
    Log::Info("Audio output: none, sound is silent");
    // device_ and context_ stay null, and the backend calls take a null context or a missing voice
    // as silence.
    return;
  }
  // OpenAL Soft reads these once, on its first use in the process.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  if (options_.output == AudioOptions::Output::Null) {
    // The last argument of 1 replaces a driver choice already in the environment, whereas the log
    // level above is set only if nobody chose one.
    setenv("ALSOFT_DRIVERS", "null", 1);
  } else if (options_.output == AudioOptions::Output::Wave) {
    std::string file = options_.waveFile.empty() ? "pufkin-audio.wav" : options_.waveFile;
    // The process id keeps two games running at once from writing the same file.
    std::string conf = (std::filesystem::temp_directory_path() / ("pufkin-alsoft-" + std::to_string(getpid()) + ".conf")).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the device opens and reads it.
    std::ofstream(conf) << "[general]\ndrivers=wave\n[wave]\nfile=" << file << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  auto* device = alcOpenDevice(nullptr);
  if (options_.output == AudioOptions::Output::Wave) {
    // Read while the device opened; no need to leave it lying in the temp folder.
    std::error_code ec;
    std::filesystem::remove(std::getenv("ALSOFT_CONF"), ec);
  }
  if (!device) {
    Log::Warning("No sound device: the game plays silently");
    return;
  }
  // OpenAL Soft 1.19 sets up 256 voices (some 8.5 MB) when the context is made, whatever
  // sources or slots are asked for; the game's few dozen sounds at once never need more. When no
  // source can be had, a sound stays silent, which both play paths allow for.
  auto* context = alcCreateContext(device, nullptr);
  // A failure here undoes both steps and leaves the members null, the same state as having no
  // device at all.
  if (!context || !alcMakeContextCurrent(context)) {
    Log::Warning("No sound device (no audio context): the game plays silently");
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  device_ = device;
  context_ = context;
  const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  deviceName_ = name ? name : "OpenAL";
  Log::Info("Audio output: ", OutputName(options_.output), " (", deviceName_, ")");
}

// The order matters: sources go before buffers, because OpenAL refuses to delete a buffer that is
// attached to a source, and the context is made non-current before it is destroyed, with the
// device last. The voices of AudioSources are not handled here; the destructor stops them first.
void Audio::CloseDevice() {
  if (!context_) return;
  alcMakeContextCurrent(static_cast<ALCcontext*>(context_));
  for (auto& e : effects_)
    if (e->source) alDeleteSources(1, &e->source);
  effects_.clear();
  for (auto& b : buffers_) alDeleteBuffers(1, &b->buffer);
  buffers_.clear();
  for (ALuint b : retiredBuffers_) alDeleteBuffers(1, &b);
  retiredBuffers_.clear();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
  context_ = device_ = nullptr;
}

namespace {
// Two worlds may each hold an Audio (tests do); OpenAL calls go to whichever context is current.
void MakeCurrent(void* context) {
  if (context && alcGetCurrentContext() != context) alcMakeContextCurrent(static_cast<ALCcontext*>(context));
}
}  // namespace

// Nothing is sent to OpenAL here. Playing sources pick the new value up in EndFrame through
// ApplyParams, while an effect keeps the gain it started with.
void Audio::SetMasterVolume(float volume) { masterVolume_ = std::clamp(volume, 0.f, 1.f); }

void Audio::AddSearchDir(std::string dir) {
  if (std::find(options_.searchDirs.begin(), options_.searchDirs.end(), dir) == options_.searchDirs.end())
    options_.searchDirs.push_back(std::move(dir));
}

AudioClipPtr Audio::LoadClip(std::string_view name, AudioLoad mode) {
  // The same name loaded whole and loaded for streaming gives two different clips, so the mode is
  // part of the key.
  std::string key = std::string(name) + (mode == AudioLoad::Stream ? "#stream" : "");
  if (auto it = clipCache_.find(key); it != clipCache_.end()) return it->second;
  // Failures are remembered as well, so a sound that is asked for every frame searches the disk
  // and warns only once.
  if (std::find(missingClips_.begin(), missingClips_.end(), key) != missingClips_.end()) return nullptr;
  if (SafeClipName(name)) {
    for (const auto& dir : options_.searchDirs) {
      // The bare name comes first, so "jump.wav" is found as written, while "jump" tries jump.ogg
      // before jump.wav. An earlier directory wins over a later one whatever the extension, and a
      // file that fails to load lets the search go on.
      for (const char* ext : {"", ".ogg", ".wav", ".mp3"}) {
        std::filesystem::path p = std::filesystem::path(dir) / (std::string(name) + ext);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        if (auto clip = AudioClip::Load(p.string(), mode)) {
          clipCache_[key] = clip;
          return clip;
        }
      }
    }
  }
  Log::Warning("Sound not found: ", name);
  missingClips_.push_back(key);
  return nullptr;
}

// At least one slot is kept, so the modulo in Push never divides by zero. The strings are reserved
// up front so that logging a play rarely has to allocate.
PlayLog::PlayLog(size_t capacity) : slots_(std::max<size_t>(capacity, 1)) {
  // Room for a clip's name and a channel's path as the game names them.
  for (PlayRecord& r : slots_) {
    r.clip.reserve(48);
    r.channel.reserve(64);
  }
}

// A ring buffer. With three slots the first three plays fill 0, 1 and 2; the fourth gets slot 0
// back and first_ moves to 1, now the oldest. A reused record still holds the old play's values,
// which Record overwrites.
PlayRecord& PlayLog::Push() {
  if (size_ < slots_.size()) return slots_[(first_ + size_++) % slots_.size()];
  PlayRecord& oldest = slots_[first_];
  first_ = (first_ + 1) % slots_.size();
  return oldest;
}

void Audio::Record(const AudioClip& clip, float volume, float pitch, std::string_view channel, bool loop,
                   const Object* source) {
  PlayRecord& r = plays_.Push();
  r.clip.assign(clip.name());
  r.volume = volume;
  r.pitch = pitch;
  if (source) source->PathInto(r.channel);
  else r.channel.assign(channel);
  r.loop = loop;
  r.frame = world_.time().frameCount;
}

void Audio::PlayEffect(const AudioClipPtr& clip, float volume, float pitch) {
  if (!clip || clip->samples() == 0) return;
  // The play is logged before a voice is tried, so the log shows it even when it stays silent.
  Record(*clip, volume, pitch, "effect", false);
  auto e = std::make_unique<Effect>();
  e->clip = clip;
  e->volume = volume;
  e->pitch = pitch;
  // A voice needs a context and a whole-clip buffer. If either is missing, or no source can be
  // had, the effect is still added below and expires on time.
  if (context_ && !clip->streamed()) {
    MakeCurrent(context_);
    if (ALuint buf = BufferFor(clip)) {
      alGenSources(1, &e->source);
      if (alGetError() == AL_NO_ERROR) {
        alSourcei(e->source, AL_BUFFER, static_cast<ALint>(buf));
        alSourcef(e->source, AL_GAIN, std::clamp(volume * masterVolume_, 0.f, 1.f));
        // OpenAL wants a positive pitch, hence the floor.
        alSourcef(e->source, AL_PITCH, std::max(pitch, 0.01f));
        alSourcePlay(e->source);
      } else {
        e->source = 0;
      }
    }
  }
  effects_.push_back(std::move(e));
}

std::vector<const AudioSource*> Audio::PlayingSources() const {
  std::vector<const AudioSource*> out;
  for (const AudioSource* s : sources_)
    if (s->isPlaying()) out.push_back(s);
  return out;
}

void Audio::Register(AudioSource* s) {
  // A source listed twice would be advanced twice per frame in EndFrame and so run at double
  // speed.
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void Audio::Unregister(AudioSource* s) {
  // Once off the list the source gets no further care from EndFrame, so its voice has to be
  // released now.
  StopBackend(*s);
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

// Returns the clip's shared buffer, uploading it on first use or after the samples changed, and 0
// when there is nothing to play or OpenAL fails. Callers must have made the context current.
uint32_t Audio::BufferFor(const AudioClipPtr& clip) {
  if (!context_ || !clip || clip->streamed() || clip->samples() == 0) return 0;
  CachedBuffer* slot = nullptr;
  for (auto& b : buffers_) {
    if (b->raw == clip.get() && b->clip.lock() == clip) {
      if (b->version == clip->version()) return b->buffer;
      // Same clip, older version: the entry is reused, but its buffer is replaced below only once
      // the new upload has worked.
      slot = b.get();
      break;
    }
  }
  // data() first: a clip decoded on demand learns its final length from decoding.
  const std::vector<float>& samples = clip->data();
  if (samples.empty() || clip->samples() == 0) return 0;
  std::vector<int16_t> pcm;
  ALenum format;
  ToPcm16(samples.data(), static_cast<size_t>(clip->samples()), clip->channels(), pcm, format);
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(buffer, format, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->frequency());
  // Nothing is stored in the cache on failure, so the next play tries the upload again.
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  // OpenAL keeps its own 16-bit copy: our floats (twice its size) would only sit in memory.
  clip->ReleaseDecoded();
  if (slot) {
    // A source may still be playing the old samples; the buffer goes once it is free.
    retiredBuffers_.push_back(slot->buffer);
  } else {
    buffers_.push_back(std::make_unique<CachedBuffer>());
    slot = buffers_.back().get();
  }
  slot->clip = clip;
  slot->raw = clip.get();
  slot->version = clip->version();
  slot->buffer = buffer;
  return buffer;
}

// Works in two stages: buffers whose clip is gone move to the retired list, then each retired one
// is tried for deletion. Those OpenAL refuses stay for a later call.
void Audio::CollectBuffers() {
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    if ((*it)->clip.expired()) {
      retiredBuffers_.push_back((*it)->buffer);
      it = buffers_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<ALuint> keep;
  for (ALuint b : retiredBuffers_) {
    // Clears an error left by an earlier call, so that the check after the delete speaks of this
    // buffer alone.
    alGetError();
    alDeleteBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) keep.push_back(b);  // still attached to a source
  }
  retiredBuffers_.swap(keep);
}

// Gives the source a voice at positionFrames_, so the same code serves a fresh start and a seek. A
// source that already has a voice must go through StopBackend first, or the old voice would be
// lost.
void Audio::StartBackend(AudioSource& s) {
  if (!context_ || !s.playingClip_) return;
  MakeCurrent(context_);
  const AudioClipPtr& clip = s.playingClip_;
  ALuint src = 0;
  alGenSources(1, &src);
  if (alGetError() != AL_NO_ERROR) return;  // no source to be had: this one stays silent
  s.alSource_ = src;
  if (clip->streamed()) {
    s.stream_ = std::make_unique<AudioSource::Stream>();
    SF_INFO info{};
    s.stream_->file = sf_open(clip->path().c_str(), SFM_READ, &info);
    alGenBuffers(AudioSource::Stream::kBuffers, s.stream_->buffers);
    // The seek must come before the first PumpStream, which reads from wherever the file stands.
    // If the file did not open, PumpStream returns at once and the voice has nothing to play.
    if (s.stream_->file) sf_seek(s.stream_->file, static_cast<sf_count_t>(s.positionFrames_), SEEK_SET);
    PumpStream(s);
  } else if (ALuint buf = BufferFor(clip)) {
    alSourcei(src, AL_BUFFER, static_cast<ALint>(buf));
    if (s.positionFrames_ > 0) alSourcei(src, AL_SAMPLE_OFFSET, static_cast<ALint>(s.positionFrames_));
  }
  // Gain, pitch and looping are set before playing, so the first samples already sound right. A
  // paused source gets its voice prepared but not started.
  ApplyParams(s);
  if (!s.paused_) alSourcePlay(src);
}

// Releases the voice only; playing_ and positionFrames_ are left as they are, which is what lets
// SeekBackend start again from the position. Calling it without a voice does nothing.
void Audio::StopBackend(AudioSource& s) {
  if (!s.alSource_) return;
  MakeCurrent(context_);
  alSourceStop(s.alSource_);
  // Stopping and then setting buffer 0 detaches everything, including a stream's queue. Without
  // that the stream's buffers could not be deleted below.
  alSourcei(s.alSource_, AL_BUFFER, 0);
  alDeleteSources(1, &s.alSource_);
  if (s.stream_) alDeleteBuffers(AudioSource::Stream::kBuffers, s.stream_->buffers);
  s.stream_.reset();
  s.alSource_ = 0;
}

void Audio::PauseBackend(AudioSource& s, bool paused) {
  if (!s.alSource_) return;
  MakeCurrent(context_);
  // Resuming a source while the whole application is paused starts nothing yet; OnApplicationPause
  // starts it when the application comes back.
  if (paused) alSourcePause(s.alSource_);
  else if (!appPaused_) alSourcePlay(s.alSource_);
}

// The caller sets positionFrames_ to the new place beforehand, since StartBackend reads it from
// there.
void Audio::SeekBackend(AudioSource& s) {
  if (!s.alSource_) return;
  // Simplest exact seek for both kinds of clip: start the voice again at the new place.
  StopBackend(s);
  StartBackend(s);
}

void Audio::ApplyParams(AudioSource& s) {
  if (!s.alSource_) return;
  alSourcef(s.alSource_, AL_GAIN, std::clamp(s.volume * masterVolume_, 0.f, 1.f));
  alSourcef(s.alSource_, AL_PITCH, std::clamp(s.pitch, 0.01f, 100.f));
  // OpenAL may loop a whole-clip buffer by itself. A stream must not use that, as it would repeat
  // the queued pieces; PumpStream rewinds the file instead.
  alSourcei(s.alSource_, AL_LOOPING, s.loop && !s.stream_ ? AL_TRUE : AL_FALSE);
}

// Keeps a stream's queue filled. The first call fills the buffers from the file, later calls
// refill those OpenAL has finished with, so it must run more often than the queue takes to play
// out.
void Audio::PumpStream(AudioSource& s) {
  auto* st = s.stream_.get();
  if (!st || !st->file) return;
  const AudioClip& clip = *s.playingClip_;
  // At 44100 Hz a piece is 11025 frames. The floor of 256 keeps very low rates from giving tiny or
  // empty pieces.
  const int chunkFrames = std::max(clip.frequency() / kStreamChunkDivisor, 256);
  // These work buffers are shared by the streams and keep their memory between calls, so steady
  // playback does not allocate every frame.
  std::vector<float>& pcm = streamPcm_;
  pcm.resize(static_cast<size_t>(chunkFrames) * static_cast<size_t>(clip.channels()));
  std::vector<int16_t>& out = streamOut_;
  auto fill = [&](ALuint buf) {
    sf_count_t got = 0;
    bool rewound = false;
    // A read can return less than asked, above all at the end of the file, so reading goes on
    // until the piece is full or the sound runs out.
    while (got < chunkFrames) {
      sf_count_t n = sf_readf_float(st->file, pcm.data() + got * clip.channels(), chunkFrames - got);
      if (n <= 0) {
        // Nothing even right after going round: the file lost its sound (damaged, or cut short
        // since it was opened). Looping on would never return.
        if (!s.loop || rewound) break;
        sf_seek(st->file, 0, SEEK_SET);  // a looping song goes round without a gap
        rewound = true;
        continue;
      }
      rewound = false;
      got += n;
    }
    // A short last piece is still queued. With 1000 frames left, this call queues 1000, and only
    // the next one, which gets 0, marks the end.
    if (got == 0) {
      st->eof = true;
      return false;
    }
    ALenum format;
    ToPcm16(pcm.data(), static_cast<size_t>(got), clip.channels(), out, format);
    alBufferData(buf, format, out.data(), static_cast<ALsizei>(out.size() * sizeof(int16_t)), clip.frequency());
    alSourceQueueBuffers(s.alSource_, 1, &buf);
    return true;
  };
  ALint queued = 0, processed = 0;
  alGetSourcei(s.alSource_, AL_BUFFERS_QUEUED, &queued);
  // An empty queue means a fresh voice. A clip too short for all the buffers stops at the first
  // one that gets no sound.
  if (queued == 0) {
    for (ALuint b : st->buffers)
      if (!fill(b)) break;
    return;
  }
  alGetSourcei(s.alSource_, AL_BUFFERS_PROCESSED, &processed);
  // A finished buffer must be taken off the queue before new data can go into it. After the end of
  // the file the rest are left there and simply play out.
  while (processed-- > 0 && !st->eof) {
    ALuint b = 0;
    alSourceUnqueueBuffers(s.alSource_, 1, &b);
    if (!fill(b)) break;
  }
  ALint state = 0;
  alGetSourcei(s.alSource_, AL_SOURCE_STATE, &state);
  // A stall (a long frame) drains the queue; pick the song up again.
  if (state == AL_STOPPED && !st->eof && !s.paused_ && !appPaused_) alSourcePlay(s.alSource_);
}

void Audio::EndFrame(World& world) {
  MakeCurrent(context_);
  // Unscaled time is used because the device plays in real time, whatever the game's time scale
  // is.
  const int64_t elapsed = SecondsToMicros(world.time().unscaledDeltaTime);
  // While the application is paused the positions stand still, but the microphone below still gets
  // the real elapsed time.
  const double dt = appPaused_ ? 0.0 : MicrosToSeconds(elapsed);

  // Sources may be stopped (and so leave sources_ unchanged) but never destroyed here.
  for (AudioSource* s : sources_) {
    if (!s->playing_) continue;
    // Done every frame, so that changes to volume, pitch, loop or the master volume reach a voice
    // that is already playing.
    ApplyParams(*s);
    if (s->stream_ && !s->paused_) PumpStream(*s);
    if (s->paused_) continue;
    // The elapsed time lies before this sound began, so the frame that started it must not move
    // its position.
    if (s->startedThisFrame_) {
      s->startedThisFrame_ = false;
      continue;
    }
    const AudioClip& clip = *s->playingClip_;
    // At 48000 Hz, pitch 1.5 and 0.02 seconds the position moves 1440 frames. A negative pitch
    // counts as 0 and holds it in place.
    s->positionFrames_ += dt * std::max(s->pitch, 0.f) * clip.frequency();
    const double frames = static_cast<double>(clip.samples());
    if (s->positionFrames_ >= frames) {
      if (s->loop && frames > 0) {
        // Carries the overshoot into the next round: position 1030 in a clip of 1000 frames goes
        // on at 30. The test for frames > 0 keeps an empty clip from dividing by zero.
        s->positionFrames_ = std::fmod(s->positionFrames_, frames);
      } else {
        // The device may still be mixing the last few milliseconds: let it finish on its own
        // unless the voice is needed again.
        s->playing_ = false;
        s->positionFrames_ = 0;
        if (s->alSource_) {
          ALint state = 0;
          alGetSourcei(s->alSource_, AL_SOURCE_STATE, &state);
          // A whole-clip voice that still sounds is left for the loop below to release, while a
          // stream is stopped at once.
          if (state != AL_PLAYING || s->stream_) StopBackend(*s);
        }
      }
    }
  }
  // Voices whose engine-side clip ended but whose sound ran on a little, released once silent.
  for (AudioSource* s : sources_) {
    if (s->playing_ || !s->alSource_) continue;
    ALint state = 0;
    alGetSourcei(s->alSource_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) StopBackend(*s);
  }

  // Effects follow the same clock as sources, including the skipped first frame. The source is
  // deleted before the effect goes, because nothing else remembers it.
  for (auto it = effects_.begin(); it != effects_.end();) {
    Effect& e = **it;
    if (e.startedThisFrame) e.startedThisFrame = false;
    else e.positionFrames += dt * std::max(e.pitch, 0.f) * e.clip->frequency();
    if (e.positionFrames >= static_cast<double>(e.clip->samples())) {
      if (e.source) {
        alSourceStop(e.source);
        alDeleteSources(1, &e.source);
      }
      it = effects_.erase(it);
    } else {
      ++it;
    }
  }

  // Retired buffers are tried again every frame until they are gone; otherwise a look for expired
  // clips every 120 frames is enough.
  if (context_ && (!retiredBuffers_.empty() || world.time().frameCount % 120 == 0)) CollectBuffers();
  microphone_.Pump(elapsed);
}

void Audio::OnApplicationPause(World&, bool paused) {
  // A repeated notice is ignored, since playing a voice that already plays would start it over.
  if (paused == appPaused_) return;
  // Set before the context check, so the engine's clock stops in EndFrame even without a device.
  appPaused_ = paused;
  if (!context_) return;
  MakeCurrent(context_);
  for (AudioSource* s : sources_) {
    // Voices the game paused itself must stay paused when the application resumes. Ended sources
    // are skipped as well, because playing a stopped voice again would repeat its sound from the
    // start.
    if (!s->alSource_ || s->paused_ || !s->playing_) continue;
    if (paused) alSourcePause(s->alSource_);
    else alSourcePlay(s->alSource_);
  }
  for (auto& e : effects_) {
    if (!e->source) continue;
    if (paused) alSourcePause(e->source);
    else alSourcePlay(e->source);
  }
}

void Audio::Dump(const World&, nlohmann::json& root) const {
  auto& a = root["audio"];
  a["output"] = OutputName(options_.output);
  a["device"] = deviceName_;
  a["masterVolume"] = masterVolume_;
  a["effects"] = effects_.size();
  auto& playing = a["playing"] = nlohmann::json::array();
  for (const AudioSource* s : sources_) {
    if (!s->playing_) continue;
    playing.push_back({{"channel", s->object().Path()},
                       {"clip", s->playingClip_->name()},
                       {"volume", s->volume},
                       {"pitch", s->pitch},
                       {"loop", s->loop},
                       {"paused", s->paused_},
                       {"time", s->time()}});
  }
  auto& plays = a["plays"] = nlohmann::json::array();
  // Only the last 32 plays are written: with 40 in the log this starts at 8 and covers 8 to 39.
  size_t from = plays_.size() > kDumpedPlays ? plays_.size() - kDumpedPlays : 0;
  for (size_t i = from; i < plays_.size(); ++i) {
    const auto& p = plays_[i];
    plays.push_back({{"clip", p.clip}, {"volume", p.volume}, {"pitch", p.pitch}, {"channel", p.channel},
                     {"loop", p.loop}, {"frame", p.frame}});
  }
  microphone_.Dump(a["microphone"]);
}

}  // namespace pk
