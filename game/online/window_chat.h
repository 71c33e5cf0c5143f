#pragma once
// The players' chat: polls the game server every 2 s while open (3 s time-out), shows the whole
// chat as rich text in a scrolling view, sends the player's messages (one in 5 s for ordinary
// players), and in administrator mode writes under the administrator's name and colour and
// offers the user list, the ban toggle and the clear command.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "game/ui/gui_window.h"

namespace pk {
class InputField;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class ChatScroll;

class WindowChat final : public GUIWindow {
 public:
  // --- designer-set
  pk::Handle<pk::Object> sendButton, dotButton, inputObject, loginButton;
  pk::Handle<pk::Object> errorObject;
  pk::Handle<pk::Text> errorText;
  pk::Handle<pk::Object> adminButtons;
  std::vector<pk::Handle<pk::Object>> pages;
  pk::Handle<pk::InputField> input;
  pk::Handle<pk::Text> chatText;
  pk::Handle<pk::Text> currentUserText;
  pk::Color adminColor{1.0f, 0.5f, 0.0f, 1.0f};
  std::string adminName = "Пуфкин";
  // --- our own additions, set by the scene code
  pk::Handle<ChatScroll> scroll;           // the view chatText scrolls in
  pk::Handle<pk::Text> nameText;           // "Ты пишешь как ..." above the chat
  pk::Handle<pk::Object> changeNameButton; // the nickname's door (desktop), not in administrator mode
  pk::Handle<pk::Text> adminStatusText;    // the administrator page's line about the token
  pk::Handle<pk::Object> bearCollider;     // the room's touch catcher, shown again on the way back
  std::function<void()> openGameplay;      // the room's way back to its gameplay screen
  std::function<void()> openNickname;      // the nickname dialog (desktop), empty elsewhere
  // The platform name the chat requests carry ("Android" on Android phones).
  std::string platformName = PlatformName();
  static std::string PlatformName();

  // --- bound to the buttons
  void _SendMessage_();
  void _ChangePage_(int pageIndex);
  void _GetUserFromList_(int dir);
  void _BanCurrenUser_();
  void _ClearChat_();
  void _LogIn_();
  void _BackToGameplay_();
  // The administrator page's "refresh the list" (Chat/users.php).
  void _LoadUsers_();

  // The administrator mode is the saved flag "chatAdmin"; the promo-code screen flips it and
  // calls this so the controls follow at once.
  void ShowAdminButtons(bool on);
  static bool AdminMode();

  static constexpr int kUpdateDelay = 2;
  static constexpr float kTimeOut = 3.0f;
  static constexpr float kMessageInterval = 5.0f;
  static constexpr const char* kAnonymous = "Аноним";
  static constexpr const char* kCannotConnect = "Невозможно подключиться к серверу.";
  static constexpr const char* kNoInternet = "Нет подключения к интернету.";
  static constexpr const char* kOneIn5Seconds = "Можно отправлять только одно сообщение в 5 сек.";
  static constexpr const char* kBanned = "Вы заблокированы в этом чате.";
  static constexpr const char* kCleared = "История очищена!";

  // Names and messages as the chat keeps them: only letters (Latin, Cyrillic А..я, ёЁїЇіІ),
  // digits, the space and ! ? ; ) ( . ' ^ _ , survive; the colon and all markup go.
  static std::string StringToNormal(std::string_view text);
  // The nickname a refresh sends: empty in administrator mode and for "(Tumbik)".
  static std::string RefreshNickname(bool signedIn, const std::string& userName, bool adminMode);
  // The query of a send, in the endpoint's order.
  static std::string SendQuery(const std::string& name, const std::string& message, bool adminMode,
                               const pk::Color& adminColor);

  std::string TypeName() const override { return "WindowChat"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void Start() override;
  void Update(const pk::Time& time) override;
  void FixedUpdate(const pk::Time& time) override;
  void OnDisable() override;

 private:
  pk::Routine IRefreshMessages();
  pk::Routine ISendMessage();
  pk::Routine IBanUser(std::string userName);
  pk::Routine IClearChatFile();
  pk::Routine ILoadUsers();
  void UpdateLoginButton();
  void ShowError(const std::string& text);
  void SetChat(std::string text);
  void Info(const std::string& text);
  void RefreshNameLine();
  bool SignedIn() const;
  std::string UserName() const;

  float timer = 0;
  float messageTimer = 0;
  float outTimer = 0;
  bool refreshFailed = false;
  std::vector<std::string> realUsers;
  int currentIndex = 0;
  int updateDelay = kUpdateDelay;
  float timeOut = kTimeOut;
  bool sending_ = false;
  int refreshes_ = 0;      // answered refreshes, for the dump
  std::string lastUsersStatus_;
};

}  // namespace pufkin
