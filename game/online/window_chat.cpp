/*
 * Runs the chat screen as routines that wait for the server while Update counts the time. Update
 * starts a refresh when its timer runs out; the refresh turns the answer into chat text or an
 * error and, unless it timed out, resets the timer. A send takes the input field's text, hides the
 * button while it waits and then starts a refresh of its own. The administrator's commands follow
 * the same path of request, wait and report, and realUsers supplies the name a ban acts on.
 * sending_ tells a refresh that the send button is hidden on purpose.
 */
#include "game/online/window_chat.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "game/online/chat_format.h"
#include "game/online/chat_scroll.h"
#include "game/online/game_services.h"
#include "game/online/www_helper.h"
#include "game/state/save_manager.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {
namespace {

void SetActive(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}

// Counts code points, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped.
// "Да" is four bytes, two of them continuations, so the result is 2.
size_t CountChars(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string WindowChat::PlatformName() {
#if defined(__ANDROID__)
  return "Android";
#elif defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Linux";
#endif
}

// The store is checked first, so the flag is not read while there is no save; that counts as an
// ordinary player.
bool WindowChat::AdminMode() { return SaveManager::store() && SaveManager::adminMode(); }

bool WindowChat::SignedIn() const {
  GameServices* s = GameServices::Current();
  return s && s->IsSignedIn();
}

std::string WindowChat::UserName() const {
  GameServices* s = GameServices::Current();
  return s && s->IsSignedIn() ? s->UserName() : std::string();
}

std::string WindowChat::RefreshNickname(bool signedIn, const std::string& userName, bool adminMode) {
  std::string nick = signedIn ? userName : kAnonymous;
  if (adminMode || nick == "(Tumbik)") nick.clear();
  return nick;
}

std::string WindowChat::SendQuery(const std::string& name, const std::string& message, bool adminMode,
                                  const pk::Color& color) {
  // Normalising comes before escaping: the other way round, it would strip the percent signs that
  // the escapes are made of.
  std::string q = "Chat/send.php?nickName=" + WWWHelper::Escape(StringToNormal(name)) +
                  "&message=" + WWWHelper::Escape(StringToNormal(message)) + "&rank=" + (adminMode ? "admin" : "user");
  if (adminMode) q += "&color=" + WWWHelper::Escape(ColorToHex(color));
  return q;
}

// --- screen life

void WindowChat::OnEnable() {
  UpdateLoginButton();
  ShowAdminButtons(AdminMode());
  RefreshNameLine();
  // The desktop asks for a nickname once, the first time the chat is opened without one.
  if (!SignedIn() && openNickname && !LocalGameServices::WasAsked()) openNickname();
}

void WindowChat::Start() {
  // Both timers start at their limits. The first Update with a positive deltaTime takes timer past
  // 2, so the chat loads at once, and messageTimer at 5 lets the first message go without a wait.
  timer = 2.0f;
  messageTimer = 5.0f;
}

void WindowChat::FixedUpdate(const pk::Time&) { UpdateLoginButton(); }

void WindowChat::OnDisable() {
  // Closing the screen stops a send that was waiting for its answer: the send button must not
  // stay hidden behind the dots for the next visit.
  if (sending_) {
    sending_ = false;
    SetActive(sendButton, true);
    SetActive(dotButton, false);
  }
}

void WindowChat::Update(const pk::Time& time) {
  timer += time.deltaTime;
  messageTimer += time.deltaTime;
  if (timer > static_cast<float>(updateDelay)) {
    // Starting at -5 keeps a second poll away while this one waits. An answer sets the timer to 0,
    // so the next poll comes about 2 s after it; a time-out leaves it alone, so the next comes
    // about 7 s after this start.
    timer = -5.0f;
    StartRoutine(IRefreshMessages());
  }
}

void WindowChat::UpdateLoginButton() {
  const bool in = SignedIn();
  // This runs on every fixed step, so the button is touched only when its state is wrong: shown
  // while signed in, or hidden while not.
  if (pk::Object* b = loginButton.Get())
    if (b->activeSelf() == in) b->SetActive(!in);
}

void WindowChat::ShowAdminButtons(bool on) {
  SetActive(adminButtons, on);
  SetActive(changeNameButton, !on && SignedIn());
  // Leaving the administrator mode leaves its page too.
  if (!on && pages.size() > 1) _ChangePage_(0);
  // The line tells only whether a token is set; whether it is accepted shows in the server's
  // answer to a command.
  if (pk::Text* t = adminStatusText.Get()) {
    t->SetText(WWWHelper::AdminToken(world().settings()).empty()
                   ? "Токен администратора не задан: сервер откажет в этих командах."
                   : "Токен администратора задан.");
  }
  RefreshNameLine();
}

void WindowChat::RefreshNameLine() {
  pk::Text* t = nameText.Get();
  if (!t) return;
  // Administrator mode wins over a sign-in, the same order in which ISendMessage picks the name.
  // Names are escaped because this line is rich text and a name must not act as a tag.
  if (AdminMode()) {
    t->SetText("Ты — <color=" + ColorToHex(adminColor) + ">" + ChatFormat::EscapeMarkup(adminName) + "</color>, админ");
  } else if (SignedIn()) {
    t->SetText("Ты пишешь как <b>" + ChatFormat::EscapeMarkup(UserName()) + "</b>");
  } else {
    t->SetText("Войди, чтобы писать в чат");
  }
}

void WindowChat::ShowError(const std::string& text) {
  if (pk::Text* t = errorText.Get()) t->SetText(text);
  SetActive(errorObject, true);
}

void WindowChat::SetChat(std::string text) {
  // The scrolling view takes the text when there is one; the bare text widget is the fallback.
  if (ChatScroll* s = scroll.Get()) s->SetText(std::move(text));
  else if (pk::Text* t = chatText.Get()) t->SetText(std::move(text));
}

void WindowChat::Info(const std::string& text) {
  if (WindowDialog* d = Windows::GetWindow<WindowDialog>(world())) d->OpenInfo(text, nullptr);
  else pk::Log::Warning("No dialog for: ", text);
}

// --- refresh

pk::Routine WindowChat::IRefreshMessages() {
  std::string nick = RefreshNickname(SignedIn(), UserName(), AdminMode());
  std::string query = "Chat/getChat.php?nickName=" + WWWHelper::Escape(StringToNormal(nick)) +
                      "&platform=" + platformName;
  outTimer = 0;
  refreshFailed = false;
  // The client's own bound a little past ours, so a server that never finishes its answer is
  // let go of even if this routine were stopped from waiting.
  pk::HttpRequest request = WWWHelper::Get(world(), query, timeOut + 1.0f);
  // The loop looks at the request once a frame instead of using WaitFor, so that it can give up by
  // itself after timeOut seconds.
  while (!request.IsDone()) {
    if (outTimer > timeOut) {
      refreshFailed = true;
      break;
    }
    outTimer += world().time().deltaTime;
    co_await pk::NextFrame{};
  }
  if (refreshFailed) {
    ShowError(kCannotConnect);
    SetActive(sendButton, false);
    co_return;  // the request goes with the routine: the transfer is cancelled
  }
  // A request that ended in an error is counted too; a time-out has returned before this point.
  ++refreshes_;
  if (!request.error().empty()) {
    pk::Log::Info("Chat refresh failed: ", request.error());
    ShowError(kNoInternet);
    SetActive(sendButton, false);
    // The request is over, so polling resumes at the normal pace, and a later good answer brings
    // the send button back.
    timer = 0;
    co_return;
  }
  ChatAnswer answer = ChatFormat::Read(request.text());
  // A switched-off chat shows the server's notice in place of the messages. Polling goes on, so
  // the chat opens again by itself once an answer no longer says disabled.
  if (answer.disabled) {
    ShowError(answer.notice);
    SetChat("");
    SetActive(inputObject, false);
    timer = 0;
    co_return;
  }
  // A poll can finish while a message is still on its way; showing the button then would allow a
  // second send beside the dots.
  if (!sending_) SetActive(sendButton, true);
  SetActive(errorObject, false);
  if (pk::Text* t = errorText.Get()) t->SetText("");
  SetChat(std::move(answer.chatText));
  SetActive(inputObject, SignedIn());
  timer = 0;
}

// --- sending

void WindowChat::_SendMessage_() {
  pk::InputField* field = input.Get();
  // A text of fewer than two characters is ignored without a dialog. The count is in characters
  // because one Cyrillic letter already takes two bytes.
  if (!field || CountChars(field->text) < 2) return;
  // At 3.2 s after the last send an ordinary player gets the notice and keeps the typed text; an
  // administrator is not held back.
  if (messageTimer < kMessageInterval && !AdminMode()) {
    Info(kOneIn5Seconds);
    return;
  }
  StartRoutine(ISendMessage());
}

pk::Routine WindowChat::ISendMessage() {
  // The mode is read once, so the name, the rank and the token header agree even if the mode
  // changes during the wait.
  const bool admin = AdminMode();
  std::string name = admin ? adminName : (SignedIn() ? UserName() : std::string(kAnonymous));
  std::string text = input.Get() ? input.Get()->text : std::string();
  std::string query = SendQuery(name, text, admin, adminColor);
  pk::HttpRequest request = admin ? WWWHelper::GetAsAdmin(world(), query) : WWWHelper::Get(world(), query);
  // Set before the wait: a refresh that ends meanwhile leaves the button hidden, and OnDisable
  // knows that it has to restore it.
  sending_ = true;
  SetActive(sendButton, false);
  SetActive(dotButton, true);
  co_await pk::WaitFor(request);
  sending_ = false;
  // A ban arrives as an ordinary answer whose body is "banned". The 429 and 403 codes are tested
  // before the general error, so they get a dialog of their own; other failures are only logged.
  if (request.error().empty() && request.text() == "banned") {
    Info(kBanned);
  } else if (request.responseCode() == 429) {
    Info(kOneIn5Seconds);  // the server keeps the same rule, counted from its side
  } else if (request.responseCode() == 403) {
    Info("Сервер не признал администратора: проверь токен.");
  } else if (!request.error().empty()) {
    pk::Log::Info("Chat message not sent: ", request.error());
  }
  SetActive(sendButton, true);
  SetActive(dotButton, false);
  if (pk::InputField* field = input.Get()) field->SetText("");
  // Refreshing now shows the new message without waiting for the next poll. The 5 s interval is
  // counted from the answer, not from the press of the button.
  StartRoutine(IRefreshMessages());
  messageTimer = 0;
  if (ChatScroll* s = scroll.Get()) s->ScrollToEnd();  // one's own message is worth seeing
}

// --- administrator

void WindowChat::_ChangePage_(int pageIndex) {
  // At most one page stays active; an index outside the list hides them all.
  for (size_t i = 0; i < pages.size(); ++i) SetActive(pages[i], static_cast<int>(i) == pageIndex);
}

void WindowChat::_GetUserFromList_(int dir) {
  currentIndex += dir;
  if (realUsers.empty()) return;
  // The index wraps at both ends. With three names, a step of 1 from index 2 gives 3 and then 0,
  // and a step of -1 from index 0 gives -1 and then 2.
  if (currentIndex >= static_cast<int>(realUsers.size())) currentIndex = 0;
  if (currentIndex < 0) currentIndex = static_cast<int>(realUsers.size()) - 1;
  if (pk::Text* t = currentUserText.Get()) t->SetText(realUsers[static_cast<size_t>(currentIndex)]);
}

void WindowChat::_BanCurrenUser_() {
  pk::Text* t = currentUserText.Get();
  if (!t || t->text.empty()) {
    Info("Сначала выбери игрока из списка.");
    return;
  }
  StartRoutine(IBanUser(t->text));
}

// The name is taken by value, so the routine keeps its own copy while the label moves on to
// another player.
pk::Routine WindowChat::IBanUser(std::string userName) {
  pk::HttpRequest request = WWWHelper::GetAsAdmin(world(), "Chat/banUser.php?nickName=" + WWWHelper::Escape(userName));
  co_await pk::WaitFor(request);
  if (request.responseCode() == 403) {
    Info("Сервер отказал: нужен токен администратора.");
    co_return;
  }
  const std::string shown = StringToNormal(userName);
  if (request.error().empty() && request.text() == "banned") Info("Пользователь " + shown + " заблокирован!");
  else Info("Пользователь " + shown + " разблокирован!");
}

void WindowChat::_ClearChat_() { StartRoutine(IClearChatFile()); }

pk::Routine WindowChat::IClearChatFile() {
  pk::HttpRequest request = WWWHelper::GetAsAdmin(world(), "Chat/clear.php");
  co_await pk::WaitFor(request);
  if (request.responseCode() == 403) {
    Info("Сервер отказал: нужен токен администратора.");
    co_return;
  }
  Info(kCleared);
  StartRoutine(IRefreshMessages());
}

void WindowChat::_LoadUsers_() { StartRoutine(ILoadUsers()); }

pk::Routine WindowChat::ILoadUsers() {
  pk::HttpRequest request = WWWHelper::GetAsAdmin(world(), "Chat/users.php");
  co_await pk::WaitFor(request);
  if (request.responseCode() == 403) {
    // A refusal or a failed request changes only the status line; the list loaded before stays
    // usable.
    lastUsersStatus_ = "Сервер отказал: нужен токен администратора.";
  } else if (!request.error().empty()) {
    lastUsersStatus_ = kNoInternet;
  } else {
    realUsers.clear();
    std::string body = ChatFormat::MakeValidUtf8(request.text());
    size_t start = 0;
    // The body holds one name a line, and at most 500 are kept. For "Аня\n\nОля" the blank line is
    // dropped, and the last name, which has no line break, runs to the end of the body; start then
    // lies past the end and the loop stops.
    while (start < body.size() && realUsers.size() < 500) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      std::string name = StringToNormal(body.substr(start, end - start));
      if (!name.empty()) realUsers.push_back(std::move(name));
      start = end + 1;
    }
    lastUsersStatus_ = realUsers.empty() ? "Пока никто не писал." : "Игроков в списке: " + std::to_string(realUsers.size());
    // The step of 1 from -1 lands on index 0, so the first name of a fresh list is shown.
    currentIndex = -1;
    _GetUserFromList_(1);
  }
  if (pk::Text* t = adminStatusText.Get()) t->SetText(lastUsersStatus_);
}

// --- sign-in and the way back

void WindowChat::_LogIn_() {
  // Signing in happens outside the chat; on the desktop that is the nickname dialog.
  if (openNickname) openNickname();
}

void WindowChat::_BackToGameplay_() {
  // The gameplay screen is opened before this one closes; either the callback or the collider may
  // be absent.
  if (openGameplay) openGameplay();
  if (pk::Object* c = bearCollider.Get()) c->SetActive(true);
  Close();
}

void WindowChat::Dump(nlohmann::json& out) const {
  out["chatText"] = chatText.Get() ? chatText.Get()->text : "";
  out["errorText"] = errorText.Get() ? errorText.Get()->text : "";
  out["currentUserText"] = currentUserText.Get() ? currentUserText.Get()->text : "";
  out["adminName"] = adminName;
  out["adminColor"] = {adminColor.r, adminColor.g, adminColor.b, adminColor.a};
  out["adminColorHex"] = ColorToHex(adminColor);
  out["updateDelay"] = updateDelay;
  out["timeOut"] = timeOut;
  out["timer"] = timer;
  out["messageTimer"] = messageTimer;
  out["outTimer"] = outTimer;
  out["refreshFailed"] = refreshFailed;
  out["realUsers"] = realUsers;
  out["currentIndex"] = currentIndex;
  out["adminMode"] = AdminMode();
  out["signedIn"] = SignedIn();
  out["refreshes"] = refreshes_;
}

}  // namespace pufkin
