#pragma once
// Pufkin's hello when the game opens: a short line that fits the player's time of day and how
// long the player was away, with a wave. Once per run of the game (coming back from the doll
// scene or a mini-game is not a return), and again when the app comes back from the background
// after an hour or more. It waits until the room is his: no dialog up, no care action, nothing
// being said, Pufkin free; if that takes too long the hello is dropped rather than said late.
//
// When the room was last open (whole seconds on the game's clock) is kept in a small file of its
// own in the data folder, "last_seen", not in the saved game: a plain visit must leave the saved
// game exactly as it was. It is written while the room runs, so a crash still leaves a recent
// value, and written whole or not at all.
#include <nlohmann/json_fwd.hpp>
#include <cstdint>
#include <string>

#include "engine/core/component.h"

namespace pufkin {

class PufkinGreeting final : public pk::Component {
 public:
  enum class DayPart { Morning, Day, Evening, Night };
  enum class AwayFor { FirstTime, Minutes, Hours, Days };

  static constexpr const char* kLastSeenFile = "last_seen";
  static constexpr float kDelay = 1.0f;        // seconds of room time before he greets
  static constexpr float kGiveUp = 12.0f;      // ...and after which he lets it go
  static constexpr float kSaveEvery = 30.0f;   // seconds between writes of the last-seen file
  static constexpr int64_t kHour = 3600;
  static constexpr int64_t kDay = 24 * kHour;

  // Morning 5-11, day 11-17, evening 17-22, night 22-5 (local hours).
  static DayPart DayPartAt(int localHour);
  // Under an hour: minutes; under a day: hours; else days. A clock turned back counts as minutes.
  static AwayFor AwayFrom(bool seenBefore, int64_t secondsAway);
  // The voice line (content/voice/lines.json, category "welcome") for the pair.
  static std::string LineFor(DayPart part, AwayFor away);
  static const char* Name(DayPart part);
  static const char* Name(AwayFor away);

  // One hello per run of the game; tests that start the room again clear it.
  static inline bool greetedThisRun = false;

  // The last-seen file; by default kLastSeenFile in the data folder ("app.dataDir"), none
  // without one (then every start is a first meeting).
  std::string lastSeenPath;
  // Setting "room.greeting"; off by default in headless runs (see Start).
  bool enabled = true;

  // What was decided at start (and said, once said).
  std::string greetingId;
  std::string greetingText;
  DayPart dayPart = DayPart::Day;
  AwayFor awayFor = AwayFor::FirstTime;
  int64_t awaySeconds = 0;
  bool said = false;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void Update(const pk::Time& time) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override { SaveLastSeen(); }

 private:
  void Decide();
  bool RoomIsFree() const;
  void Greet();
  void SaveLastSeen();

  bool armed_ = false;
  float waited_ = 0;
  float sinceSave_ = 0;
};

}  // namespace pufkin
