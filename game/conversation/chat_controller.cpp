/*
 * Turns a phrase from the input field, the speech recogniser or a direct call into Pufkin's reply.
 * PlayAnswer lower-cases and cuts the phrase, GetAnswerNew picks a book entry, ParseAnswer splits
 * the drawn answer, and coins, animation and voice follow in that order. The clip comes from the
 * cache or through DownloadClip, and Say sets the bubble timer that Update watches. Start has to
 * run first: it loads the built-in book, fills the content link and starts DownloadBook, which may
 * replace the book later.
 */
#include "game/conversation/chat_controller.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/url.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"
#include "engine/ui/input_field.h"
#include "engine/animation/animator.h"
#include "game/ads/ads_manager.h"
#include "game/character/pufkin_animation.h"
#include "game/character/voice_lines.h"
#include "engine/ui/text.h"
#include "game/conversation/speech_input.h"
#include "game/conversation/window_questions.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/conversation/phrase_book.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

// The game's HTTP client behind the content link.
class HttpContentRequest final : public ContentRequest {
 public:
  explicit HttpContentRequest(pk::HttpRequest request) : request_(std::move(request)) {}
  bool IsDone() const override { return request_.IsDone(); }
  std::string error() const override { return request_.error(); }
  std::string text() const override { return request_.text(); }
  pk::AudioClipPtr clip() const override { return request_.audioClip(); }

 private:
  pk::HttpRequest request_;
};

// Fills in the first {0} and leaves a text without the mark as it is: with n = 50, kCoinsInfo
// reads "Тебе начислено 50 дополнительных монет!".
std::string Format(std::string text, int32_t n) {
  const std::string mark = "{0}";
  if (size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), std::to_string(n));
  return text;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

void ChatController::Awake() { Instance = this; }

void ChatController::Start() {
  usedRandom.clear();
  usedRandomQ.clear();
  // The built-in book goes in first, so answers work while the download runs or when it fails.
  if (auto parsed = ParseBook(bookAsset, "built-in")) {
    book = std::move(*parsed);
    bookSource_ = "built-in";
  }
  if (!get) {
    pk::World* w = &world();
    get = [w](const std::string& url, ContentKind kind) -> std::shared_ptr<ContentRequest> {
      pk::HttpOptions options;
      options.timeoutSeconds = kRequestSeconds;
      if (kind == ContentKind::Clip) {
        options.answer = pk::HttpAnswer::AudioClip;
      } else {
        options.maxBytes = static_cast<int64_t>(kMaxBookBytes);
      }
      return std::make_shared<HttpContentRequest>(pk::HttpClient::Of(*w).Get(url, options));
    };
  }
  SpeechInput::recognized.Subscribe(this, &ChatController::OnRecognized);
  // Started after the link is filled, because the routine leaves at once without one.
  StartRoutine(DownloadBook());
}

void ChatController::OnRecognized(std::string text) { PlayAnswer(text); }

void ChatController::PlayAnswerFromInput() {
  pk::InputField* field = inputPhrase.Get();
  if (!field) return;
  // Copied before the field is cleared, since SetText changes the string PlayAnswer has to read.
  std::string text = field->text;
  field->SetText("");
  PlayAnswer(text);
}

void ChatController::PlayAnswer(std::string_view data) {
  ++phrases_;
  // Every phrase counts toward the interstitial, answered or not.
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->Plus();

  // A runaway paste or a broken keyboard must not stall the frame: only the start of a long
  // phrase is looked at, and bytes that are not UTF-8 are dropped by the lower-casing.
  std::string message = LowerText(data);
  // Cut after the lower-casing, which leaves valid UTF-8, so the cut falls between code points and
  // not inside one.
  message = std::string(PrefixCodePoints(message, kMaxPhraseCodePoints));
  lastPhrase_ = message;
  const Item* item = GetAnswerNew(message);
  if (!item) {
    lastAnswer_.clear();
    return;
  }
  const std::string answer = item->RandomAnswer(world().random());
  lastAnswer_ = answer;
  AnswerCommand command = ParseAnswer(answer);
  // Checked before the coins, the animation and the voice, so a refused answer does none of them.
  if (!command.ok) {
    pk::Log::Warning("Answer '", answer, "' has a command without a usable value; not said");
    return;
  }
  if (command.coins) {
    int32_t n = *command.coins;
    // The limit holds in both directions: 10000 and -10000 pass, while 10001 drops the whole
    // answer, voice included.
    if (n > kMaxAnswerCoins || n < -kMaxAnswerCoins) {
      pk::Log::Warning("Answer '", answer, "' gives ", n, " coins, more than ", kMaxAnswerCoins, "; not said");
      return;
    }
    // Added in 64 bits so the sum can't overflow, then clamped: a purse of 30 with an answer of
    // -50 ends at 0.
    int64_t coins = std::clamp<int64_t>(int64_t{SaveManager::coinsCount()} + n, 0, INT32_MAX);
    SaveManager::SetCoinsCount(static_cast<int32_t>(coins));
    if (updateCoinsCount) updateCoinsCount();
    if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world())) dialog->OpenInfo(Format(kCoinsInfo, n), nullptr);
  }
  if (!command.anim.empty()) {
    if (PufkinAnimation* anim = PufkinAnimation::Instance.Get()) anim->SetAnimationTrigger(command.anim);
  }
  if (pk::AudioClipPtr cached = CachedClip(command.clip)) {
    Say(cached, cached->name());
    return;
  }
  if (command.clip.find_first_not_of(' ') == std::string::npos) {
    pk::Log::Warning("Answer '", answer, "' names no clip");
    return;
  }
  StartRoutine(DownloadClip(command.clip));
}

// The first pass goes in book order, so the earliest fitting Or, And or Full entry wins; a random
// entry is drawn when none fits. The result points into book.items and is valid until the book is
// replaced, so don't keep it across a routine's wait.
const Item* ChatController::GetAnswerNew(std::string_view message) {
  for (const Item& item : book.items) {
    const EPhraseType type = item.phraseType();
    if (type != EPhraseType::Or && type != EPhraseType::And && type != EPhraseType::Full) continue;
    const std::vector<std::string> pieces = item.splittedQuestions();
    size_t hits = 0;
    for (const std::string& piece : pieces) {
      const std::string lower = LowerText(piece);
      const bool hit = type == EPhraseType::Full ? message == lower : message.find(lower) != std::string_view::npos;
      if (!hit) continue;
      ++hits;
      // One piece settles Or and Full, while And goes on counting. With "как|дела", And needs both
      // words in the message, Or needs either, and Full needs a message equal to one of them.
      if (type != EPhraseType::And) return &item;
    }
    if (type == EPhraseType::And && hits == pieces.size()) return &item;
  }

  const bool question = message.find('?') != std::string_view::npos;
  const EPhraseType kind = question ? EPhraseType::RandomQ : EPhraseType::Random;
  std::vector<std::string>& used = question ? usedRandomQ : usedRandom;
  std::vector<const Item*> pool;
  for (const Item& item : book.items)
    if (item.phraseType() == kind && !Contains(used, item.Answers)) pool.push_back(&item);
  // With three Random entries of different answers, three unmatched phrases get one each. The
  // fourth finds the pool empty, clears the list and gets no answer, and the fifth draws from all
  // three again.
  if (pool.empty()) {
    pk::Log::Info(question ? "random Q clear" : "random clear");
    used.clear();
    return nullptr;
  }
  const Item* drawn = pool[static_cast<size_t>(world().random().Range(0, static_cast<int>(pool.size())))];
  // Remembered by text and not by address, so the list outlives a book swap; entries with
  // identical answers count as one.
  used.push_back(drawn->Answers);
  return drawn;
}

// For the name "how are you?" the part after gameUrl is "sounds/how%20are%20you%3F.mp3".
std::string ChatController::ClipUrl(std::string_view clipName) const {
  return gameUrl + "sounds/" + pk::UrlEscapePathSegment(clipName) + ".mp3";
}

pk::AudioClipPtr ChatController::CachedClip(std::string_view name) const {
  for (const pk::AudioClipPtr& clip : clips)
    if (clip && clip->name() == name) return clip;
  return nullptr;
}

pk::Routine ChatController::DownloadBook() {
  if (!get || gameUrl.empty()) co_return;
  const std::string url = gameUrl + "book.json";
  std::shared_ptr<ContentRequest> request = get(url, ContentKind::Text);
  if (!request) co_return;
  co_await pk::WaitFor(*request);
  if (!request->error().empty()) {
    pk::Log::Warning("Phrase book not downloaded from ", url, ": ", request->error(), "; keeping the current book");
    co_return;
  }
  if (auto parsed = ParseBook(request->text(), url)) {
    book = std::move(*parsed);
    bookSource_ = "server";
    if (WindowQuestions* questions = Windows::GetWindow<WindowQuestions>(world())) questions->book = book;
    pk::Log::Info("Phrase book from the content server: ", book.items.size(), " entries");
  }
}

// The name is taken by value because the caller's command is gone once PlayAnswer returns, while
// this routine runs on.
pk::Routine ChatController::DownloadClip(std::string name) {
  std::shared_ptr<ContentRequest> request;
  if (get && !gameUrl.empty()) request = get(ClipUrl(name), ContentKind::Clip);
  if (!request) {
    SayError();
    co_return;
  }
  ++clipDownloads_;
  co_await pk::WaitFor(*request);
  // A request may succeed and still hold no clip, so both failures become null and share one path.
  pk::AudioClipPtr clip = request->error().empty() ? request->clip() : nullptr;
  if (!clip) {
    pk::Log::Warning("Answer clip '", name, "' could not be fetched: ",
                     request->error().empty() ? "not a sound" : request->error());
    SayError();
    co_return;
  }
  if (pk::AudioClipPtr cached = CachedClip(name)) {
    Say(cached, name);  // two requests for one answer were in flight: the first one is kept
  } else {
    // Named before it is stored, because CachedClip finds it by this name next time.
    clip->SetName(name);
    clips.push_back(clip);
    Say(clip, name);
  }
  co_await pk::WaitSeconds{0.3f};
}

void ChatController::SayError() {
  if (inerErrorClips.empty()) {
    pk::Log::Warning("No error clip to say");
    return;
  }
  const pk::AudioClipPtr& clip =
      inerErrorClips[static_cast<size_t>(world().random().Range(0, static_cast<int>(inerErrorClips.size())))];
  // Error clips are Pufkin's own lines: the bubble shows the line's text.
  std::string text;
  // A clip whose name matches no voice line leaves the text empty, and Say then sets no bubble.
  if (clip)
    for (const VoiceLine& line : VoiceLines::All(world()))
      if (line.id == clip->name()) text = line.text;
  Say(clip, text);
}

void ChatController::Say(const pk::AudioClipPtr& clip, const std::string& text) {
  if (PufkinAnimation* anim = PufkinAnimation::Instance.Get()) anim->SayClip(clip);
  else if (SoundManager* sound = SoundManager::Instance.Get()) sound->Say(clip);
  pk::Object* bubble = answerBubble.Get();
  pk::Text* label = answerText.Get();
  if (!bubble || !label || text.empty() || !SubtitlesShown()) return;
  label->text = text;
  bubble->SetActive(true);
  // Uses unscaled time, the clock Update compares with. A 2 second clip begun at 10 keeps the
  // bubble until 13.2.
  bubbleUntil_ = world().time().unscaledTime + (clip ? clip->length() : 0.0f) + kBubbleLinger;
}

bool ChatController::SubtitlesShown() { return !SaveManager::store() || SaveManager::subtitlesOn(); }

void ChatController::Update(const pk::Time& time) {
  // The settings switch is obeyed at once: a bubble on the screen goes with it.
  if (bubbleUntil_ > 0 && (time.unscaledTime >= bubbleUntil_ || !SubtitlesShown())) HideBubble();
}

void ChatController::HideBubble() {
  // Zero means no bubble is timed, so Update doesn't hide it again on later frames.
  bubbleUntil_ = 0;
  if (pk::Object* bubble = answerBubble.Get()) bubble->SetActive(false);
}

void ChatController::Dump(nlohmann::json& out) const {
  out["bookSource"] = bookSource_;
  out["book"] = {{"items", book.items.size()}};
  out["usedRandom"] = usedRandom;
  out["usedRandomQ"] = usedRandomQ;
  nlohmann::json names = nlohmann::json::array();
  for (const pk::AudioClipPtr& clip : clips)
    if (clip) names.push_back({{"name", clip->name()}, {"length", clip->length()}});
  out["clips"] = names;
  out["inerErrorClips"] = inerErrorClips.size();
  out["gameUrl"] = gameUrl;
  out["clipDownloads"] = clipDownloads_;
  out["phrases"] = phrases_;
  out["lastPhrase"] = lastPhrase_;
  out["lastAnswer"] = lastAnswer_;
  pk::Object* bubble = answerBubble.Get();
  pk::Text* label = answerText.Get();
  out["bubble"] = bubble && bubble->activeSelf() && label ? label->text : "";
}

}  // namespace pufkin
