/*
 * Turns a press of the speech button into recognised text without holding up the frame loop while
 * a recogniser works. The first press starts a microphone clip; a second press or the time limit
 * cuts it to the frames recorded and hands them to the recogniser. From then on Update polls once
 * a frame until an answer comes, then publishes it or opens a dialog when it is empty. The program
 * recogniser passes the sound as a temporary WAV and reads the text back through a non-blocking
 * pipe. One recording is handled at a time, with busy() as the gate.
 */
#include "game/conversation/speech_input.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/conversation/phrase_book.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

extern char** environ;

namespace pufkin {

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Writes the lowest byte first whatever the machine's own byte order. 16000 in 4 bytes is
// 0x00003E80 and comes out as 80 3E 00 00.
void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Trimmed(std::string s) {
  const char* ws = " \t\r\n";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

}  // namespace

// Builds the file in memory, writes it under a ".part" name and renames it at the end, so a reader
// of `path` does not meet a half-written file.
bool WriteWav(const std::string& path, const std::vector<float>& samples, int frequency) {
  std::string data;
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  data += "RIFF";
  // This size counts what follows the field: 36 more header bytes plus the samples. For 16000
  // samples, bytes is 32000 and the field holds 32036.
  PutLE(data, 36 + bytes, 4);
  data += "WAVEfmt ";
  PutLE(data, 16, 4);
  PutLE(data, 1, 2);  // PCM
  PutLE(data, 1, 2);  // mono
  PutLE(data, static_cast<uint32_t>(frequency), 4);
  // Bytes per second: one channel of two bytes, so 16000 Hz gives 32000.
  PutLE(data, static_cast<uint32_t>(frequency) * 2, 4);
  PutLE(data, 2, 2);
  PutLE(data, 16, 2);
  data += "data";
  PutLE(data, bytes, 4);
  for (float s : samples) {
    // The clamp must come before the cast, because converting a float outside the int16_t range is
    // undefined. 1.0 becomes 32767 and -1.0 becomes -32767.
    const auto v = static_cast<int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    PutLE(data, static_cast<uint16_t>(v), 2);
  }
  const std::string partial = path + ".part";
  FILE* f = std::fopen(partial.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the test so the file is closed even after a short write. It also flushes
  // the buffer, so a full disk may show up only here.
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

// --- recognisers

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::FromSettings(const pk::Settings& settings,
                                                                  const std::string& dataDir) {
  if (const nlohmann::json* scripted = settings.GetJson("speech.scripted"); scripted && scripted->is_array()) {
    std::vector<std::string> phrases;
    for (const auto& p : *scripted)
      if (p.is_string()) phrases.push_back(p.get<std::string>());
    // A scripted list without a single string falls through to the program settings.
    if (!phrases.empty()) return std::make_unique<ScriptedRecognizer>(std::move(phrases));
  }
  const std::string program = settings.GetString("speech.program");
  if (program.empty()) return nullptr;
  std::vector<std::string> args;
  if (const nlohmann::json* a = settings.GetJson("speech.args"); a && a->is_array())
    for (const auto& v : *a)
      if (v.is_string()) args.push_back(v.get<std::string>());
  const float timeout = settings.GetFloat("speech.timeoutSeconds", 20.0f);
  return std::make_unique<ProgramRecognizer>(program, std::move(args), dataDir.empty() ? "/tmp" : dataDir, timeout);
}

bool ScriptedRecognizer::Recognize(const std::vector<float>& samples, int) {
  lastSamples_ = static_cast<int>(samples.size());
  pending_ = true;
  return true;
}

std::optional<std::string> ScriptedRecognizer::Poll() {
  if (!pending_) return std::nullopt;
  pending_ = false;
  if (phrases_.empty()) return std::string();
  // The index stops at the last phrase while next_ goes on counting. With two phrases the third
  // poll has next_ = 2 and takes index 1.
  const std::string& p = phrases_[std::min(next_, phrases_.size() - 1)];
  ++next_;
  return p;
}

// A time-out of zero or less falls back to 20 seconds, otherwise the first poll of a running
// program would stop it.
ProgramRecognizer::ProgramRecognizer(std::string program, std::vector<std::string> args, std::string workDir,
                                     float timeoutSeconds)
    : program_(std::move(program)), args_(std::move(args)), workDir_(std::move(workDir)),
      timeoutSeconds_(timeoutSeconds > 0 ? timeoutSeconds : 20.0f) {}

ProgramRecognizer::~ProgramRecognizer() { Cancel(); }

// Returns once the child is started; Poll collects the result. A second call while busy is
// refused, since pid_, out_ and wavPath_ describe a single run.
bool ProgramRecognizer::Recognize(const std::vector<float>& samples, int frequency) {
  if (busy()) return false;
  wavPath_ = (std::filesystem::path(workDir_) / "speech.wav").string();
  if (!WriteWav(wavPath_, samples, frequency)) {
    pk::Log::Error("Speech: cannot write ", wavPath_);
    return false;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copy onto standard output has to be made before the two original descriptors are closed in
  // the child.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  // The program and its arguments go straight to exec: nothing in them is read by a shell.
  std::vector<std::string> argv = {program_};
  argv.insert(argv.end(), args_.begin(), args_.end());
  argv.push_back(wavPath_);
  std::vector<char*> raw;
  // These pointers lead into the strings of argv, so argv must stay unchanged until the spawn call
  // returns. The list ends with a null pointer, as exec expects.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  // Its own process group, so a stop also reaches whatever the recogniser started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid its group id, which is why kill(-pid_) reaches the whole
  // group later.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attr, raw.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its copy of the write end, or reading the pipe would not report end
  // of file after the child exits.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    pk::Log::Error("Speech: cannot start the recogniser '", program_, "'");
    return false;
  }
  // Without this flag the read in Poll would block the frame until the program printed something.
  fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  out_ = pipeFds[0];
  output_.clear();
  startedAt_ = Now();
  return true;
}

// Empties the pipe, then asks whether the child has ended. No value means it is still running; an
// empty string means it failed, timed out, or printed nothing usable.
std::optional<std::string> ProgramRecognizer::Poll() {
  if (!busy()) return std::nullopt;
  char buf[1024];
  for (;;) {
    ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) {
      // Output past kMaxOutput is still read and thrown away, so a talkative program does not get
      // stuck on a full pipe.
      if (output_.size() < kMaxOutput) output_.append(buf, static_cast<size_t>(std::min<size_t>(n, kMaxOutput - output_.size())));
      continue;
    }
    break;
  }
  int status = 0;
  // WNOHANG makes this return 0 while the child runs. Once the child has ended the call also reaps
  // it.
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0) {
    if (Now() - startedAt_ < timeoutSeconds_) return std::nullopt;
    pk::Log::Warning("Speech: the recogniser ran over ", timeoutSeconds_, " s and was stopped");
    kill(-pid_, SIGKILL);
    // The killed child is waited for so that it does not remain as a zombie.
    waitpid(pid_, &status, 0);
    output_.clear();
  } else {
    while (true) {  // what it wrote just before it ended
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      if (output_.size() < kMaxOutput) output_.append(buf, std::min<size_t>(static_cast<size_t>(n), kMaxOutput - output_.size()));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      pk::Log::Warning("Speech: the recogniser '", program_, "' failed");
      output_.clear();
    }
  }
  // The pid is already reaped and the system may reuse it, so it must be forgotten before any
  // later Cancel could signal it.
  pid_ = -1;
  Finish();
  std::string text = Trimmed(output_);
  if (!ValidUtf8(text)) {
    pk::Log::Warning("Speech: the recogniser printed something that is not UTF-8; ignored");
    text.clear();
  }
  return text;
}

// Also works with nothing running: the kill is skipped and Finish just tidies up. The destructor
// relies on this.
void ProgramRecognizer::Cancel() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  Finish();
}

// Can be called repeatedly: out_ is reset to -1 after closing, and the result of removing an
// already missing WAV is ignored.
void ProgramRecognizer::Finish() {
  if (out_ >= 0) close(out_);
  out_ = -1;
  if (!wavPath_.empty()) std::remove(wavPath_.c_str());
}

// --- the button

void SpeechInput::_Speak_() {
  if (recognizer && recognizer->busy()) return;  // still thinking about the last phrase
  pk::Microphone& mic = world().EnsureService<pk::Audio>().microphone();
  if (listening_) {
    Stop(true);
    return;
  }
  // A recording already in progress makes the press do nothing, without a message. The dialog is
  // for an empty device list.
  if (mic.devices().empty() || mic.IsRecording("")) {
    if (mic.devices().empty())
      if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world())) dialog->OpenInfo(kNoMicrophone, nullptr);
    return;
  }
  clip_ = mic.Start("", false, static_cast<int>(kMaxSeconds), kFrequency);
  if (!clip_) return;
  listening_ = true;
  length_ = 0;
  ShowState();
}

// Does nothing when not listening, so OnDisable can call it at any time. With `recognise` false
// the recording is thrown away.
void SpeechInput::Stop(bool recognise) {
  if (!listening_) return;
  listening_ = false;
  pk::Microphone& mic = world().EnsureService<pk::Audio>().microphone();
  // The position is read before the microphone is ended and capped to the clip's length, so the
  // copy below cannot run past the samples. A missing clip gives 0 frames and no recognition.
  const int64_t frames = std::min<int64_t>(mic.GetPosition(""), clip_ ? clip_->samples() : 0);
  mic.End("");
  if (recognise && recognizer && clip_ && frames > 0) {
    std::vector<float> samples(clip_->data().begin(), clip_->data().begin() + frames);
    if (!recognizer->Recognize(samples, kFrequency)) pk::Log::Warning("Speech: the recogniser did not start");
  }
  clip_.reset();
  // Comes after Recognize, because busy() then decides between the thinking and idle looks.
  ShowState();
}

void SpeechInput::Update(const pk::Time& time) {
  if (listening_) {
    length_ += time.unscaledDeltaTime;
    if (length_ >= kMaxSeconds) Stop(true);
  }
  if (recognizer && recognizer->busy()) {
    if (std::optional<std::string> text = recognizer->Poll()) {
      // Poll has already cleared the busy state when it returns a value, so this puts the button
      // back to idle.
      ShowState();
      lastText_ = *text;
      if (text->empty()) {
        if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world())) dialog->OpenInfo(kNotUnderstood, nullptr);
      } else {
        ++phrases_;
        pk::Log::Info("Speech recognised: ", *text);
        recognized.Publish(*text);
      }
    }
  }
  // Two seconds recorded out of 8 fill a quarter of the image.
  if (pk::Image* fill = buttonImage.Get()) fill->fillAmount = listening_ ? length_ / kMaxSeconds : 0.0f;
}

// Drops a recording in progress but leaves a running recogniser alone; its answer is picked up by
// a later Update.
void SpeechInput::OnDisable() {
  Stop(false);
  ShowState();
}

void SpeechInput::ShowState() {
  const bool thinking = recognizer && recognizer->busy();
  if (pk::Object* o = imageIdle.Get()) o->SetActive(!listening_ && !thinking);
  if (pk::Object* o = imageListen.Get()) o->SetActive(listening_ || thinking);
  if (pk::Text* t = statusText.Get()) t->text = listening_ ? kListening : thinking ? kThinking : "";
}

void SpeechInput::Dump(nlohmann::json& out) const {
  out["recognizer"] = recognizer ? recognizer->name() : "";
  out["listening"] = listening_;
  out["thinking"] = recognizer && recognizer->busy();
  out["lastText"] = lastText_;
  out["phrases"] = phrases_;
}

}  // namespace pufkin
