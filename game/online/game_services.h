#pragma once
// The platform's game services as the chat needs them: is the player signed in, and under
// which user name. On Android a real game-services SDK stands behind this interface; on the
// desktop the player picks a nickname once (WindowNickname) and it is kept in the saved game.
// A settings value ("services.userName") signs in under that name without asking, for QA
// and for running several clients side by side; "services.signedIn": false signs out.
#include <memory>
#include <string>
#include <string_view>

namespace pk {
class Settings;
}

namespace pufkin {

class GameServices {
 public:
  virtual ~GameServices() = default;
  virtual bool IsSignedIn() const = 0;
  // Empty while not signed in.
  virtual std::string UserName() const = 0;
  // The desktop's way to sign in: false when there is no nickname to pick on this platform.
  virtual bool CanPickNickname() const { return false; }

  // The services in use; the scene code installs them, a missing one reads as signed out.
  static GameServices* Current();
  static void Install(std::unique_ptr<GameServices> services);

  // The shortest and longest nickname, in letters, after normalisation.
  static constexpr size_t kMinNicknameChars = 2;
  static constexpr size_t kMaxNicknameChars = 20;
  // A nickname as the chat normalises names, spaces trimmed at both ends and runs of spaces
  // made one. `error` gets the Russian reason when it cannot be used (the result is then empty).
  static std::string NormaliseNickname(std::string_view typed, std::string* error = nullptr);
};

// The desktop's services: the nickname in the saved game under kNicknameKey.
class LocalGameServices final : public GameServices {
 public:
  explicit LocalGameServices(const pk::Settings& settings);
  bool IsSignedIn() const override;
  std::string UserName() const override;
  bool CanPickNickname() const override { return true; }

  // Stores a normalised nickname; false (and `error` in Russian) when it cannot be used.
  bool SetNickname(std::string_view typed, std::string* error = nullptr);
  // Whether the player has been asked once (the dialog is offered by itself only then).
  static bool WasAsked();
  static void SetAsked();

  static constexpr const char* kNicknameKey = "playerNickname";
  static constexpr const char* kAskedKey = "playerNicknameAsked";

 private:
  std::string fixedName_;  // from the settings: wins over the saved nickname
  bool forcedOut_ = false;
};

}  // namespace pufkin
