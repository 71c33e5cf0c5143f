/*
 * Holds the one installed services object and implements the desktop sign-in on top of the
 * settings and the saved game. Being signed in is not stored anywhere: it means that UserName() is
 * not empty. Names from the settings and from the player both pass through NormaliseNickname(), so
 * the same length and reserved-name rules apply to them.
 */
#include "game/online/game_services.h"

#include "common/text.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "game/state/save_manager.h"

namespace pufkin {
namespace {

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of globals.
std::unique_ptr<GameServices>& Slot() {
  static std::unique_ptr<GameServices> services;
  return services;
}

}  // namespace

GameServices* GameServices::Current() { return Slot().get(); }
// The previous object is destroyed here, so a pointer taken from Current() must not be kept across
// an Install().
void GameServices::Install(std::unique_ptr<GameServices> services) { Slot() = std::move(services); }

std::string GameServices::NormaliseNickname(std::string_view typed, std::string* error) {
  std::string normal = pk::StringToNormal(typed);
  std::string out;
  for (char c : normal) {
    // A space is kept only after a non-space, so "  Ann   Lee " becomes "Ann Lee " and the loop
    // below drops the last one.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return std::string();
  };
  const size_t n = pk::Utf8Length(out);
  if (n < kMinNicknameChars) return fail("Ник должен быть не короче 2 букв.");
  if (n > kMaxNicknameChars) return fail("Ник должен быть не длиннее 20 букв.");
  // "support" lines are shown as notices of the game's team, and an answer that starts with
  // "DISABLED" closes the chat: neither may be a player's name.
  std::string lower;
  // Only ASCII letters are lowered; the bytes of multi-byte characters lie outside A to Z and pass
  // unchanged.
  for (char c : out) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "support" || lower.rfind("disabled", 0) == 0 || out == "Аноним")
    return fail("Этот ник занят, выбери другой.");
  if (error) error->clear();
  return out;
}

LocalGameServices::LocalGameServices(const pk::Settings& settings) {
  // Only an explicit false signs out; an absent key leaves the other sources in charge.
  forcedOut_ = settings.Has("services.signedIn") && !settings.GetBool("services.signedIn", true);
  std::string fixed = settings.GetString("services.userName");
  if (!fixed.empty()) {
    fixedName_ = NormaliseNickname(fixed);
    if (fixedName_.empty()) pk::Log::Warning("services.userName cannot be a chat name; ignored");
  }
}

bool LocalGameServices::IsSignedIn() const { return !UserName().empty(); }

std::string LocalGameServices::UserName() const {
  if (forcedOut_) return {};
  // The settings name is returned before the store is touched, so it works without a saved game.
  if (!fixedName_.empty()) return fixedName_;
  if (!SaveManager::store()) return {};
  return SaveManager::GetString(kNicknameKey);
}

bool LocalGameServices::SetNickname(std::string_view typed, std::string* error) {
  std::string name = NormaliseNickname(typed, error);
  if (name.empty()) return false;
  SaveManager::SetString(kNicknameKey, name);
  SetAsked();
  pk::Log::Info("Nickname chosen");
  return true;
}

bool LocalGameServices::WasAsked() { return SaveManager::store() && SaveManager::GetInt(kAskedKey) == 1; }
void LocalGameServices::SetAsked() { SaveManager::SetInt(kAskedKey, 1); }

}  // namespace pufkin
