#pragma once
// A room-like world for the conversation: the saved store, the sound manager with its voice
// channel, the shared dialog, and a content server link whose answers the test decides.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "game/conversation/chat_controller.h"
#include "game/sound/sound_manager.h"
#include "tests/room/room_fixture.h"

namespace pufkin::test {

// One request on the test's content link: done when the test says so.
class TestRequest final : public ContentRequest {
 public:
  bool done = false;
  std::string err, body;
  pk::AudioClipPtr clipValue;
  bool IsDone() const override { return done; }
  std::string error() const override { return err; }
  std::string text() const override { return body; }
  pk::AudioClipPtr clip() const override { return clipValue; }
};

class ConversationWorld : public RoomWorld {
 public:
  // `microphoneFile`: a sound file the microphone plays (none: no microphone device).
  explicit ConversationWorld(const std::string& microphoneFile = "") {
    pk::AudioOptions o;
    o.output = pk::AudioOptions::Output::None;
    o.microphoneFile = microphoneFile;
    audio = world.AddService(std::make_unique<pk::Audio>(world, o));
    pk::Object* s = world.CreateObject("SoundManager");
    pk::Object* voice = world.CreateObject("Voice", s);
    sound = s->AddComponent<SoundManager>();
    sound->voice = voice->AddComponent<pk::AudioSource>();
    dialog = AddDialog();
  }

  // The chat controller over this book text, answering requests through `requests`.
  ChatController* AddChat(const std::string& book, bool online = true) {
    world.Instantiate("ChatController", [&](pk::Object& root) {
      chat = root.AddComponent<ChatController>();
      chat->bookAsset = book;
      chat->gameUrl = online ? "http://content.test/" : "";  // no server set: nothing is asked
      chat->inerErrorClips = {pk::AudioClip::FromSamples("error_1", std::vector<float>(800, 0.1f), 1, 8000)};
      if (online)
        chat->get = [this](const std::string& url, ContentKind) {
          auto r = std::make_shared<TestRequest>();
          urls.push_back(url);
          requests.push_back(r);
          return r;
        };
    });
    Frame();  // Start: the built-in book, the book download
    return chat;
  }

  // Finishes the oldest open request with a clip of that name (or the error).
  void Answer(const std::string& error = "") {
    for (auto& r : requests)
      if (!r->done) {
        r->done = true;
        r->err = error;
        if (error.empty()) r->clipValue = pk::AudioClip::FromSamples("download", std::vector<float>(8000, 0.2f), 1, 8000);
        break;
      }
    Frame();
  }

  // Names of the clips the voice channel started, in order.
  std::vector<std::string> Said() const {
    std::vector<std::string> out;
    for (const auto& p : audio->plays())
      if (p.channel == "SoundManager/Voice") out.push_back(p.clip);
    return out;
  }
  void Quiet() {  // the voice channel is free again
    if (pk::AudioSource* v = sound->voice.Get()) v->Stop();
  }

  pk::Audio* audio = nullptr;
  SoundManager* sound = nullptr;
  WindowDialog* dialog = nullptr;
  ChatController* chat = nullptr;
  std::vector<std::string> urls;
  std::vector<std::shared_ptr<TestRequest>> requests;
};

}  // namespace pufkin::test
