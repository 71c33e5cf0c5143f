#pragma once
// Pufkin answers what the player types, says or picks from the question list: the phrase is
// matched in the phrase book, the answer's command (coins, an animation) is carried out, and the
// answer clip is said, fetched once from the content server and then kept while the room lives.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/routine.h"
#include "game/conversation/phrase_book.h"

namespace pk {
class InputField;
class Object;
class Text;
}

namespace pufkin {

// One GET on the content server, advanced by the frame: the phrase book text or a clip decoded
// from MP3. The scene fills ChatController::get with the game's HTTP client.
class ContentRequest {
 public:
  virtual ~ContentRequest() = default;
  virtual bool IsDone() const = 0;
  // Empty when the request went through; else what went wrong (for the log).
  virtual std::string error() const = 0;
  virtual std::string text() const = 0;
  virtual pk::AudioClipPtr clip() const = 0;
};
enum class ContentKind : uint8_t { Text, Clip };
using ContentGet = std::function<std::shared_ptr<ContentRequest>(const std::string& url, ContentKind kind)>;

class ChatController final : public pk::Component {
 public:
  static inline pk::Handle<ChatController> Instance;

  // --- designer-set
  std::string bookAsset;                      // the built-in phrase book text
  pk::Handle<pk::InputField> inputPhrase;
  std::vector<pk::AudioClipPtr> clips;        // the answer clip cache, by clip name
  std::vector<pk::AudioClipPtr> inerErrorClips;
  std::string gameUrl;                        // the content server, ending in "/"
  ContentGet get;                             // no link: no downloads, every answer an error clip
  // The speech bubble over Pufkin: shows what he says while he says it (also with sounds off).
  pk::Handle<pk::Object> answerBubble;
  pk::Handle<pk::Text> answerText;
  // The room controller's coin display (the room is above this area).
  std::function<void()> updateCoinsCount;

  Book book;
  std::vector<std::string> usedRandom;
  std::vector<std::string> usedRandomQ;

  void PlayAnswer(std::string_view data);
  // Pufkin says the clip (mouth and voice) and the bubble shows `text` for the clip's length;
  // also the room's own lines, such as his greeting.
  void Say(const pk::AudioClipPtr& clip, const std::string& text);
  void PlayAnswerFromInput();
  // The message must be lower-cased already (LowerText).
  const Item* GetAnswerNew(std::string_view message);

  // The clip URL: the name percent-encoded as one path segment, so spaces, "?" and "#" in an
  // answer reach the server as part of its name.
  std::string ClipUrl(std::string_view clipName) const;
  pk::AudioClipPtr CachedClip(std::string_view name) const;

  // Most coins one answer may give or take: a downloaded book cannot empty or flood the purse.
  static constexpr int32_t kMaxAnswerCoins = 10000;
  // A content server that never answers costs the player this long, then an error clip.
  static constexpr float kRequestSeconds = 10;
  static constexpr float kBubbleLinger = 1.2f;  // seconds the bubble stays after the clip
  static constexpr const char* kCoinsInfo = "Тебе начислено {0} дополнительных монет!";

  // What happened so far, for the dump and tests.
  int clipDownloads() const { return clipDownloads_; }
  const std::string& bookSource() const { return bookSource_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void Start() override;

 private:
  pk::Routine DownloadBook();
  pk::Routine DownloadClip(std::string name);
  void OnRecognized(std::string text);
  void SayError();
  void HideBubble();

  int clipDownloads_ = 0;
  int phrases_ = 0;
  std::string bookSource_ = "none";
  std::string lastPhrase_, lastAnswer_;
  float bubbleUntil_ = 0;

 protected:
  void Update(const pk::Time& time) override;
};

}  // namespace pufkin
