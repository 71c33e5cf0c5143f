/*
 * Picks a welcome line from the local hour and the time since the last-seen file was written, then
 * holds it until the room is free. Start and a return from the background both go through Decide,
 * which arms the greeting; Update then counts room time and ends in Greet or in dropping it. Both
 * paths must run Decide before SaveLastSeen, because the save replaces the old moment with the
 * present one and the absence would shrink to about nothing.
 */
#include "game/room/pufkin_greeting.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "game/character/bear_controller.h"
#include "game/character/emotion_controller.h"
#include "game/character/pufkin_animation.h"
#include "game/character/voice_lines.h"
#include "game/conversation/chat_controller.h"
#include "game/room/main_controller.h"
#include "game/room/window_gameplay.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

namespace {

// The last-seen moment, or nothing when the file is missing or not a plain number.
std::optional<int64_t> ReadLastSeen(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path);
  long long v = 0;
  // Zero or less counts as never seen; taken as a real moment, it would give an absence of
  // decades.
  if (!(in >> v) || v <= 0) return std::nullopt;
  return static_cast<int64_t>(v);
}

// A data folder that cannot be written is said once, not every half minute.
void WriteLastSeen(const std::string& path, int64_t unixSeconds) {
  static bool warned = false;
  if (path.empty()) return;
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    out << unixSeconds << "\n";
    // Flushing here brings a full disk to light before the rename, so the previous file stays as
    // it was.
    if (!out.flush()) {
      if (!warned) pk::Log::Warning("Cannot write ", part, "; the next start will not know how long the player was away");
      warned = true;
      return;
    }
  }
  std::error_code ec;
  // The stream closed with its block above, so the finished file replaces the old one. With an
  // error_code a failure is reported, not thrown.
  std::filesystem::rename(part, path, ec);
  if (ec && !warned) pk::Log::Warning("Cannot write ", path, ": ", ec.message());
  if (ec) warned = true;
}

int LocalHour(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour;
}

}  // namespace

PufkinGreeting::DayPart PufkinGreeting::DayPartAt(int localHour) {
  // The remainder keeps the sign in C++: -1 % 24 is -1, plus 24 gives 23, which is Night. An hour
  // of 24 becomes 0.
  const int h = ((localHour % 24) + 24) % 24;
  if (h >= 5 && h < 11) return DayPart::Morning;
  if (h >= 11 && h < 17) return DayPart::Day;
  if (h >= 17 && h < 22) return DayPart::Evening;
  return DayPart::Night;
}

PufkinGreeting::AwayFor PufkinGreeting::AwayFrom(bool seenBefore, int64_t secondsAway) {
  // Tested first because Decide passes 0 seconds when there is no last moment, which would
  // otherwise read as Minutes. The limits belong to the longer span: 3599 is Minutes, 3600 is
  // Hours, 86400 is Days.
  if (!seenBefore) return AwayFor::FirstTime;
  if (secondsAway < kHour) return AwayFor::Minutes;
  if (secondsAway < kDay) return AwayFor::Hours;
  return AwayFor::Days;
}

const char* PufkinGreeting::Name(DayPart part) {
  switch (part) {
    case DayPart::Morning: return "morning";
    case DayPart::Day: return "day";
    case DayPart::Evening: return "evening";
    case DayPart::Night: return "night";
  }
  return "day";
}

const char* PufkinGreeting::Name(AwayFor away) {
  switch (away) {
    case AwayFor::FirstTime: return "first";
    case AwayFor::Minutes: return "minutes";
    case AwayFor::Hours: return "hours";
    case AwayFor::Days: return "days";
  }
  return "first";
}

// Morning with Hours gives "welcome_morning_hours". The words from Name are part of the id, so
// changing one there breaks the match with the voice lines.
std::string PufkinGreeting::LineFor(DayPart part, AwayFor away) {
  return std::string("welcome_") + Name(part) + "_" + Name(away);
}

void PufkinGreeting::Start() {
  if (lastSeenPath.empty()) {
    const std::string dir = world().settings().GetString("app.dataDir");
    if (!dir.empty()) lastSeenPath = (std::filesystem::path(dir) / kLastSeenFile).string();
  }
  // Scripted headless runs start quiet unless they ask: their scripts count on a free voice
  // channel and a free Pufkin from the first frame.
  const pk::Settings& settings = world().settings();
  enabled = settings.GetBool("room.greeting", !settings.GetBool("app.headless"));
  // The flag is static and outlives this component, so loading the room again stays quiet. It is
  // set only on greeting or dropping; leaving the room earlier keeps the chance open.
  if (!greetedThisRun && enabled) Decide();
  SaveLastSeen();
}

void PufkinGreeting::Decide() {
  const int64_t now = world().clock().NowUnixSeconds();
  const std::optional<int64_t> last = ReadLastSeen(lastSeenPath);
  awaySeconds = last ? now - *last : 0;
  awayFor = AwayFrom(last.has_value(), awaySeconds);
  dayPart = DayPartAt(LocalHour(now));
  greetingId = LineFor(dayPart, awayFor);
  greetingText.clear();
  // Without a matching id the text stays empty and the greeting still goes ahead.
  for (const VoiceLine& line : VoiceLines::All(world()))
    if (line.id == greetingId) greetingText = line.text;
  said = false;
  waited_ = 0;
  armed_ = true;
}

void PufkinGreeting::SaveLastSeen() {
  WriteLastSeen(lastSeenPath, world().clock().NowUnixSeconds());
  // Reset even when the write failed, so the next try comes after kSaveEvery and not on the next
  // frame.
  sinceSave_ = 0;
}

// A missing animation means not free, while a missing controller, dialog or gameplay window does
// not hold the hello back.
bool PufkinGreeting::RoomIsFree() const {
  PufkinAnimation* anim = PufkinAnimation::Instance.Get();
  if (!anim || !anim->isFree()) return false;
  if (MainController* room = MainController::Instance.Get(); room && room->PufkinBusy()) return false;
  // Not over a dialog (the saved game's recovery notice, a level-up): the player reads it first.
  if (WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world()); dialog && dialog->object().activeInHierarchy())
    return false;
  // Only over the room itself: another screen open means the player is busy with it.
  WindowGameplay* gameplay = Windows::GetWindow<WindowGameplay>(world());
  return !gameplay || gameplay->object().activeInHierarchy();
}

void PufkinGreeting::Update(const pk::Time& time) {
  // Unscaled time keeps the saves going while a dialog has the room paused.
  sinceSave_ += time.unscaledDeltaTime;
  if (sinceSave_ >= kSaveEvery) SaveLastSeen();
  if (!armed_) return;
  // Room time: a dialog that pauses the room holds the hello back without using up its chance.
  waited_ += time.deltaTime;
  if (waited_ < kDelay) return;
  // Checked before RoomIsFree, so a room that frees up after 12 seconds gets no late hello.
  // Between 1 and 12 seconds the room is asked again each frame.
  if (waited_ > kGiveUp) {
    armed_ = false;
    greetedThisRun = true;
    pk::Log::Info("Greeting dropped: Pufkin stayed busy");
    return;
  }
  if (RoomIsFree()) Greet();
}

void PufkinGreeting::Greet() {
  armed_ = false;
  greetedThisRun = true;
  said = true;
  pk::AudioClipPtr clip = VoiceLines::Clip(world(), greetingId);
  pk::Log::Info("Greeting: ", greetingId, " (away ", awaySeconds, " s)");
  // The chat takes the clip with its text; without a chat only the clip is passed on.
  if (ChatController* chat = ChatController::Instance.Get()) chat->Say(clip, greetingText);
  else if (PufkinAnimation* anim = PufkinAnimation::Instance.Get()) anim->SayClip(clip);
  if (PufkinAnimation* anim = PufkinAnimation::Instance.Get()) anim->StartIdle("Wave");
  // The smile lasts as long as the clip, or 1.5 seconds when there is none.
  if (BearController* bear = BearController::Instance.Get())
    if (EmotionController* emo = bear->emotion.Get()) emo->SetEmotion(EmotionType::Smile3, clip ? clip->length() : 1.5f);
}

void PufkinGreeting::OnApplicationPause(bool paused) {
  if (paused) {
    SaveLastSeen();
    return;
  }
  // Back from the background: a hello again only after a real absence.
  const std::optional<int64_t> last = ReadLastSeen(lastSeenPath);
  // The pause wrote the moment being compared. greetedThisRun is not asked here, so one run can
  // greet again.
  if (last && world().clock().NowUnixSeconds() - *last >= kHour) Decide();
  SaveLastSeen();
}

void PufkinGreeting::Dump(nlohmann::json& out) const {
  out["greetingId"] = greetingId;
  out["greetingText"] = greetingText;
  out["dayPart"] = Name(dayPart);
  out["awayFor"] = Name(awayFor);
  out["awaySeconds"] = awaySeconds;
  out["said"] = said;
  out["waiting"] = armed_;
  out["enabled"] = enabled;
}

}  // namespace pufkin
