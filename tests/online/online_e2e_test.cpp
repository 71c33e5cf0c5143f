// The chat, the administrator mode and the promo codes played through the headless game against
// the real pufkin-server on a free port, and the chat against servers that are down, slow or
// hostile. Headless frames run far faster than a server answers, so the scripts hold with
// `call netIdle` where the rules say "when the answer has come"; the time-outs are counted in
// game time as the game counts them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "common/url.h"
#include "tests/online/servers.h"
#include "tests/support/test_support.h"

namespace pufkin::test {
namespace {

using pk::test::DumpedComponent;
using pk::test::ReadJsonFile;
using pk::test::RunResult;

// The server reads this from its token file and the game from an environment variable, never from
// the command line. One test searches the game's output and log for it, so the value must be
// distinctive enough not to turn up there by chance.
constexpr const char* kToken = "chat-admin-token-0123456789";
constexpr const char* kChat = "Canvas/WindowChat";
constexpr const char* kInput = "Canvas/WindowChat/Panel/ChatPage/InputObject/Input";
constexpr const char* kSend = "Canvas/WindowChat/Panel/ChatPage/InputObject/SendButton";
// Scripts dump the state before they tap this button, because Dialog() gives a text only while the
// window is open.
constexpr const char* kOk = "Canvas/WindowDialog/Panel/OkBtn";

// The script's opening: the room, then the chat through its door, and the first answer.
const std::string kOpenChat = R"(frames 10
tap Canvas/WindowGameplay/SideButtons/ChatButton
frames 2
call netIdle
frames 3
)";

// The text goes through a JSON dump, so spaces, quotes and line breaks stay inside one quoted
// script argument. The wait is doubled: the first netIdle covers the message itself, and the
// second covers a request started in the frames after its answer. Otherwise a dump that follows
// could miss the new line.
std::string Say(const std::string& text) {
  return std::string("tap ") + kInput + "\ntype " + nlohmann::json(text).dump() + "\nframes 1\ntap " + kSend +
         "\ncall netIdle\nframes 3\ncall netIdle\nframes 3\n";
}

// The code is typed as it stands, without the quoting that Say() does, so it must be a single
// plain word. The snippet ends with the result dialog still open: the caller dumps it, taps OK
// and, if it wants the room again, goes back through the promo and settings windows.
std::string PromoCode(const std::string& code) {
  return "frames 10\ncall openScreen WindowPromoCode\nframes 20\ntap Canvas/WindowPromoCode/Panel/Input\ntype " + code +
         "\nframes 1\ntap Canvas/WindowPromoCode/Panel/Check\nframes 20\n";
}

// Runs one or more games against a server the test has started. The server's store, the players'
// data directories and the dumps all live under one temporary directory, so tests share nothing,
// while two runs within one test can share a server or a saved player.
class Online : public ::testing::Test {
 protected:
  // An empty user leaves services.userName unset, which is how the nickname dialog gets its
  // chance. The token travels in the environment, not among the arguments. The data name picks the
  // saved player: the same name in a second run continues with what the first one saved, and
  // another name starts afresh, with 500 coins for instance.
  RunResult Play(const std::string& baseUrl, const std::string& user, const std::string& script, bool withToken = false,
                 const std::string& data = "data") {
    std::vector<std::string> args = {"--headless", "--data-dir", dir_ / data, "--script", "-",
                                     "--set", "server.gameUrl=" + baseUrl};
    if (!user.empty()) args.insert(args.end(), {"--set", "services.userName=" + user});
    std::vector<std::pair<std::string, std::string>> env;
    if (withToken) env.emplace_back("PUFKIN_ADMIN_TOKEN", kToken);
    return pk::test::RunPufkin(args, dir_.path(), script, env);
  }
  nlohmann::json Dump(const std::string& name) { return ReadJsonFile(dir_ / name); }
  // This hands back a reference, not a copy. Callers therefore keep the dump in a variable, copy
  // the result into a json of their own, or finish with it in the same expression as the temporary
  // Dump() it came from.
  static const nlohmann::json& Chat(const nlohmann::json& dump) { return DumpedComponent(dump, kChat, "WindowChat"); }
  // A missing window and a closed one both give an empty string, so a test that compares this with
  // a text also proves that the dialog is open.
  static std::string Dialog(const nlohmann::json& dump) {
    const nlohmann::json& d = DumpedComponent(dump, "Canvas/WindowDialog", "WindowDialog");
    return d.is_object() && d.value("open", false) ? d.value("text", "") : "";
  }
    // Posts as an ordinary user without a token, past the game altogether. Both values are escaped
    // because Cyrillic, spaces and an ampersand cannot stand raw in a query. Callers assert the
    // body "ok", so a failed connection stops the test here and not in a later check.
    std::string Post(uint16_t port, const std::string& nick, const std::string& message) {
    return HttpGet(port, "/game/Chat/send.php?nickName=" + pk::UrlEscape(nick) + "&message=" + pk::UrlEscape(message) +
                             "&rank=user")
        .body;
  }

  // As a fixture member it outlives the servers, which the tests declare as locals, so a server is
  // gone before the directory holding its store.
  pk::test::TempDir dir_{"pufkin-online"};
};

// The server runs with a message interval of 0 ms, so the refusal of the second message can only
// be the game's own five-second rule. The script posts one message, tries another at once, then
// sends that one again after the pause.
TEST_F(Online, ReadTheChatSendAMessageAnotherClientSeesAndTheFiveSecondRule) {
  GameServer server(dir_.path(), kToken, 0);
  // port() gives 0 when the process is not running, so a server that failed to start is reported
  // here.
  ASSERT_NE(server.port(), 0);
  ASSERT_EQ(Post(server.port(), "Петя", "Привет всем"), "ok");
  // A notice needs the administrator's rank and the token together. The colour's leading # is
  // written %23, since a bare # would begin a URL fragment and not belong to the query.
  ASSERT_EQ(HttpGet(server.port(), "/game/Chat/send.php?nickName=support&message=" + pk::UrlEscape("Сервер обновится ночью") +
                                       "&rank=admin&color=%23FFD54FFF",
                    kToken)
                .body,
            "ok");

  // The second message is spelled out instead of using Say(), because its waiting would let time
  // pass before the dump. After the refusal only Send is tapped again: the typed word is still in
  // the field, and 5.1 s is just past the limit.
  RunResult run = Play(server.baseUrl(), "Вася",
                       kOpenChat + "dump read.json\n" + Say("Всем привет!") + "dump sent.json\n" +
                           // A second message at once: the 5-second rule.
                           "tap " + kInput + "\ntype ещё\nframes 1\ntap " + kSend + "\nframes 2\ndump rule.json\n" +
                           "tap " + kOk + "\nwait 5.1\ntap " + kSend + "\ncall netIdle\nframes 3\ncall netIdle\nframes 3\n" +
                           "dump again.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const nlohmann::json read = Chat(Dump("read.json"));
  // Петя in the colour the server gave him, the notice in italics in its own colour.
  const std::string text = read["chatText"];
  // The server picks Петя's colour, so its digits are skipped, not compared. Two line breaks and
  // "<color=#" make 10 characters and the eight hex digits end at 18, which is where the next
  // comparison starts.
  EXPECT_EQ(text.substr(0, 10), "\n\n<color=#") << text;
  EXPECT_EQ(text.substr(18), ">Петя:</color> Привет всем\n\n<i><color=#FFD54FFF>Сервер обновится ночью</color></i>\n")
      << text;
  EXPECT_EQ(read["errorText"], "");
  EXPECT_TRUE(read["signedIn"]);

  const nlohmann::json sentDump = Dump("sent.json");
  const nlohmann::json sent = Chat(sentDump);
  EXPECT_NE(sent["chatText"].get<std::string>().find(">Вася:</color> Всем привет!"), std::string::npos) << sent.dump();
  // A value under one second this soon after sending shows that the message restarted the timer on
  // which the five-second rule rests.
  EXPECT_LT(sent["messageTimer"].get<float>(), 1.0f);
  // An accepted message empties the field, whereas the refused one further on leaves its text
  // there to be sent again.
  EXPECT_EQ(DumpedComponent(sentDump, kInput, "InputField")["text"], "");

  EXPECT_EQ(Dialog(Dump("rule.json")), "Можно отправлять только одно сообщение в 5 сек.");
  EXPECT_NE(Chat(Dump("again.json"))["chatText"].get<std::string>().find("Вася:</color> ещё"), std::string::npos);

  // Another client sees both messages.
  RunResult other = Play(server.baseUrl(), "Петя", kOpenChat + "dump other.json\n", false, "data-other");
  ASSERT_EQ(other.exitCode, 0) << other.output;
  std::string seen = Chat(Dump("other.json"))["chatText"];
  EXPECT_NE(seen.find("Вася:</color> Всем привет!"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Вася:</color> ещё"), std::string::npos) << seen;
}

// Two ways to be shut out, with two players. The ban is made over HTTP with the token. The closing
// is done on the server's store, and the second player is not banned, so his notice can only come
// from the closed chat.
TEST_F(Online, ABannedPlayerAndAClosedChatSeeTheNotice) {
  GameServer server(dir_.path(), kToken, 0);
  ASSERT_EQ(Post(server.port(), "Петя", "Привет"), "ok");
  ASSERT_EQ(HttpGet(server.port(), "/game/Chat/banUser.php?nickName=" + pk::UrlEscape("Вася"), kToken).body, "banned");
  ASSERT_EQ(Play(server.baseUrl(), "Вася", kOpenChat + "dump banned.json\n").exitCode, 0);
  nlohmann::json banned = Dump("banned.json");
  EXPECT_EQ(Chat(banned)["errorText"], "Вы заблокированы в этом чате.");
  EXPECT_EQ(Chat(banned)["chatText"], "");
  // The notice takes the place of the input row: one object must be hidden and the other shown, or
  // the player could still type into a chat that refuses him.
  EXPECT_FALSE(pk::test::ActiveInDump(banned, "Canvas/WindowChat/Panel/ChatPage/InputObject"));
  EXPECT_TRUE(pk::test::ActiveInDump(banned, "Canvas/WindowChat/Panel/ChatPage/ErrorObject"));

  // Both settings are written by a separate run of the server program against the same store while
  // the first one keeps serving, so the next chat request must pick them up without a restart. The
  // notice is set first, so the chat is never closed without its text.
  ASSERT_EQ(server.Operator("--set-chat-notice", "Чат откроется в 10:00"), 0);
  ASSERT_EQ(server.Operator("--set-chat", "off"), 0);
  ASSERT_EQ(Play(server.baseUrl(), "Петя", kOpenChat + "dump closed.json\n", false, "data-2").exitCode, 0);
  nlohmann::json closed = Dump("closed.json");
  EXPECT_EQ(Chat(closed)["errorText"], "Чат откроется в 10:00");
  EXPECT_FALSE(pk::test::ActiveInDump(closed, "Canvas/WindowChat/Panel/ChatPage/InputObject"));
}

// The administrator mode from the promo code; the user list, the ban toggle (on the
// administrator's own name, so the next message answers "banned") and the clear command.
TEST_F(Online, AdministratorModeWithTheToken) {
  // A whole minute between messages is demanded here, so two messages sent back to back can only
  // pass because the sender is accepted as administrator.
  GameServer server(dir_.path(), kToken, 60000);
  ASSERT_EQ(Post(server.port(), "Петя", "Привет"), "ok");
  const std::string admin = "Canvas/WindowChat/Panel/AdminPage/";
  // The code opens a dialog over the promo window, so the script confirms it and backs out through
  // the promo and settings windows; only then can kOpenChat tap the door in the room. Ban is a
  // toggle on the selected user, so the same button is tapped twice, with a message in between to
  // show that the ban holds. Every dialog is dumped first and then dismissed, because the next tap
  // needs the page beneath it.
  std::string script = PromoCode("390152") + "dump mode.json\ntap " + kOk + "\nframes 5\ntap Canvas/WindowPromoCode/Panel/Back\nframes 3\ntap Canvas/WindowSettings/Panel/BackButton\nframes 3\n" +
                       kOpenChat + Say("Всем добрый вечер") + Say("И ещё раз") + "dump adminchat.json\n" +
                       "tap Canvas/WindowChat/Panel/AdminButtons/TabAdmin\nframes 3\ntap " + admin +
                       "LoadUsers\ncall netIdle\nframes 3\ndump users.json\n" +
                       "tap " + admin + "Ban\ncall netIdle\nframes 3\ndump ban.json\ntap " + kOk + "\nframes 3\n" +
                       "tap Canvas/WindowChat/Panel/AdminButtons/TabChat\nframes 3\n" + Say("Меня забанили?") +
                       "dump selfbanned.json\ntap " + kOk + "\nframes 3\n" +
                       "tap Canvas/WindowChat/Panel/AdminButtons/TabAdmin\nframes 3\ntap " + admin +
                       "Ban\ncall netIdle\nframes 3\ndump unban.json\ntap " + kOk + "\nframes 3\n" +
                       "tap " + admin + "Clear\ncall netIdle\nframes 3\ncall netIdle\nframes 3\ndump clear.json\n";
  RunResult run = Play(server.baseUrl(), "Вася", script, /*withToken=*/true);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The game was given the token for this run, so finding it in the output would mean the game
  // printed it.
  EXPECT_EQ(run.output.find(kToken), std::string::npos);
  std::ifstream log(dir_ / "data/pufkin.log");
  // The extra parentheses around the first argument keep this from being parsed as the declaration
  // of a function.
  std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logText.find(kToken), std::string::npos) << "the token must never reach the log";

  EXPECT_EQ(Dialog(Dump("mode.json")), "Admin mode : True");
  std::string chat = Chat(Dump("adminchat.json"))["chatText"];
  // Two messages at once: the administrator is not held to 5 s, and writes in the colour set.
  EXPECT_NE(chat.find("<color=#FF8000FF>Пуфкин:</color> Всем добрый вечер"), std::string::npos) << chat;
  EXPECT_NE(chat.find("<color=#FF8000FF>Пуфкин:</color> И ещё раз"), std::string::npos) << chat;
  nlohmann::json users = Chat(Dump("users.json"));
  // The administrator's own chat name heads the list and is selected without a further tap, which
  // is why the script's Ban falls on himself.
  EXPECT_EQ(users["realUsers"], nlohmann::json::array({"Пуфкин", "Петя"}));
  EXPECT_EQ(users["currentUserText"], "Пуфкин");
  EXPECT_EQ(Dialog(Dump("ban.json")), "Пользователь Пуфкин заблокирован!");
  EXPECT_EQ(Dialog(Dump("selfbanned.json")), "Вы заблокированы в этом чате.");
  EXPECT_EQ(Dialog(Dump("unban.json")), "Пользователь Пуфкин разблокирован!");
  nlohmann::json cleared = Dump("clear.json");
  EXPECT_EQ(Dialog(cleared), "История очищена!");
  // The chat text puts two line breaks before each message and one at the very end, so a history
  // with no messages is that single closing break. A banned player's text, by contrast, is wholly
  // empty.
  EXPECT_EQ(Chat(cleared)["chatText"], "\n");
  EXPECT_EQ(HttpGet(server.port(), "/game/Chat/getChat.php?nickName=&platform=Linux").body, "");
}

// The promo code turns the mode on inside the game even without a token, so the administrator
// pages open as usual. It is the server that refuses, and each command has to show that refusal to
// the player.
TEST_F(Online, AdministratorModeWithoutTheTokenShowsTheRefusal) {
  GameServer server(dir_.path(), kToken, 0);
  ASSERT_EQ(Post(server.port(), "Петя", "Привет"), "ok");
  const std::string admin = "Canvas/WindowChat/Panel/AdminPage/";
  std::string script = PromoCode("390152") + "tap " + kOk + "\nframes 5\ntap Canvas/WindowPromoCode/Panel/Back\nframes 3\ntap Canvas/WindowSettings/Panel/BackButton\nframes 3\n" + kOpenChat +
                       Say("Я админ") + "dump refused.json\ntap " + kOk + "\nframes 3\n" +
                       "tap Canvas/WindowChat/Panel/AdminButtons/TabAdmin\nframes 3\ndump page.json\ntap " + admin +
                       "LoadUsers\ncall netIdle\nframes 3\ndump users.json\n" + "tap " + admin +
                       "Clear\ncall netIdle\nframes 3\ndump clear.json\n";
  RunResult run = Play(server.baseUrl(), "Вася", script, /*withToken=*/false);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Dialog(Dump("refused.json")), "Сервер не признал администратора: проверь токен.");
  // This dump is taken before any command is sent, so the status text comes from the game noticing
  // that it has no token. After LoadUsers the same field holds the server's refusal instead.
  nlohmann::json page = Dump("page.json");
  EXPECT_EQ(DumpedComponent(page, admin + "Status/Text", "Text")["text"],
            "Токен администратора не задан: сервер откажет в этих командах.");
  EXPECT_EQ(DumpedComponent(Dump("users.json"), admin + "Status/Text", "Text")["text"],
            "Сервер отказал: нужен токен администратора.");
  EXPECT_EQ(Dialog(Dump("clear.json")), "Сервер отказал: нужен токен администратора.");
  // Nothing changed on the server.
  EXPECT_NE(HttpGet(server.port(), "/game/Chat/getChat.php?nickName=&platform=Linux").body.find("Петя:Привет"),
            std::string::npos);
}

// A code made on the administrator page and then typed by a player: like every code that is
// not one of the hidden ones it pays 777 coins, each time it is typed.
TEST_F(Online, APromoCodeCreatedOnTheAdministratorPageAndTypedByAPlayer) {
  GameServer server(dir_.path(), kToken, 0);
  const std::string page = "Canvas/PromoHelper/Panel/AdminButtons/";
  // Three taps on the type button lead from Food to Coins, and kind.json confirms it before the
  // amount is trusted to mean coins. The list is loaded only after the add has been answered, so
  // it must contain the new code.
  std::string script = PromoCode("390152") + "tap " + kOk + "\nframes 5\n" +
                       "tap Canvas/WindowPromoCode/Panel/AdminPage\nframes 20\n" +
                       // Food, Cloth, Background, then Coins
                       "tap " + page + "CreatePage/TypeButton\nframes 2\ntap " + page + "CreatePage/TypeButton\nframes 2\n" +
                       "tap " + page + "CreatePage/TypeButton\nframes 2\ndump kind.json\n" +
                       "tap " + page + "CreatePage/Input\ntype 100\nframes 1\ntap " + page + "CreatePage/AddButton\ncall netIdle\nframes 3\n" +
                       "dump added.json\ntap " + kOk + "\nframes 3\ntap " + page + "Tabs/Tab1\ncall netIdle\nframes 3\ndump list.json\n";
  RunResult run = Play(server.baseUrl(), "Вася", script, /*withToken=*/true);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(DumpedComponent(Dump("kind.json"), "Canvas/PromoHelper", "PromoHelper")["typeText"], "Coins");
  const nlohmann::json added = DumpedComponent(Dump("added.json"), "Canvas/PromoHelper", "PromoHelper");
  const std::string code = added["lastAdded"];
  // The length is asserted before the code is used, since the dialog, the list and the second
  // player's script below are all built from it.
  ASSERT_EQ(code.size(), 12u) << added.dump();
  EXPECT_EQ(Dialog(Dump("added.json")), "Добавлено! Код: " + code);
  // A list line is the code, the prize and its kind of use. Coins with the amount 100 becomes the
  // prize "coins_100".
  EXPECT_EQ(DumpedComponent(Dump("list.json"), "Canvas/PromoHelper", "PromoHelper")["currentCodes"],
            code + " coins_100 oneTime\n");

  // This player has his own data directory and no token. The script types the code once and taps
  // Check twice; the field keeps its text, so the second tap submits the same code again.
  RunResult player = Play(server.baseUrl(), "Петя", "frames 10\n" + PromoCode(code) + "dump first.json\ntap " + kOk +
                                                       "\nframes 3\ntap Canvas/WindowPromoCode/Panel/Check\nframes 5\ndump second.json\n",
                          false, "data-player");
  ASSERT_EQ(player.exitCode, 0) << player.output;
  nlohmann::json first = Dump("first.json"), second = Dump("second.json");
  EXPECT_EQ(Dialog(first), "Тебе начислено 777 дополнительных монет!");
  // A new player starts with 500 coins: the first check makes 1277 and the second 2054.
  EXPECT_EQ(first["store"]["coinsCount"], 500 + 777);
  EXPECT_EQ(DumpedComponent(first, "Canvas/WindowPromoCode/Panel/Input", "InputField")["text"], code);
  EXPECT_EQ(second["store"]["coinsCount"], 500 + 2 * 777);
}

// One way for a server to misbehave and what the chat must then show.
struct BadServerCase {
  const char* what;
  std::string body;
  // Real seconds the server sleeps before it answers, while the game's own time-out runs in game
  // time.
  double delay;
  // When set, the server ignores the body above and sends a fixed beginning of an answer that it
  // does not complete.
  bool neverEnds;
  std::string errorText;  // expected error panel ("" = none)
  std::string chatText;   // expected chat ("*" = not checked)
};

// Down, slow, and hostile servers: each leaves the chat in its expected state and the game
// running its frames.
TEST_F(Online, TheChatAgainstServersThatAreDownSlowOrHostile) {
  // U+2060, the word joiner, is invisible. The expected texts have it after the "<" of tags that
  // came from the server, so they no longer read as markup, while the tags the game adds itself
  // are without it.
  const std::string wj = "\xE2\x81\xA0";
  // The time-outs and the oversized body give different error texts. In the markup case the byte
  // C3 announces a two-byte character, but "(" cannot complete it, so C3 alone becomes the
  // replacement character and "(" stays. The line "ab" and the empty one have no fields and
  // vanish. "red><b" is no valid colour, so that line is shown without a colour tag. The support
  // line becomes an italic notice. After DISABLED the rest of the body is the notice, its tags
  // defused in the same way.
  const std::vector<BadServerCase> cases = {
      {"slow: answers after 4 s", "Вася:Привет:#FF0000FF\n", 4.0, false, "Невозможно подключиться к серверу.", ""},
      {"never finishes its answer", "", 0, true, "Невозможно подключиться к серверу.", ""},
      {"a body over 1 MB", std::string(1100000, 'a'), 0, false, "Нет подключения к интернету.", ""},
      {"invalid UTF-8, markup and short lines",
       std::string("Ва\xC3\x28:<i>курсив</i>:#FF0000FF\r\nab\n\nсупер:</color>сообщение:red><b\nsupport:<b>важно</b>:#FFD54FFF\n"),
       0, false, "",
       "\n\n<color=#FF0000FF>Ва\xEF\xBF\xBD(:</color> <" + wj + "i>курсив<" + wj + "/i>\n\nсупер: <" + wj +
           "/color>сообщение\n\n<i><color=#FFD54FFF><" + wj + "b>важно<" + wj + "/b></color></i>\n"},
      {"DISABLED with markup in the notice", "DISABLED<color=red>закрыто</color>", 0, false,
       "<" + wj + "color=red>закрыто<" + wj + "/color>", ""},
  };
  // One server serves the whole table; Answer() replaces its reply before each new game starts.
  StandInServer stand;
  for (const BadServerCase& c : cases) {
    stand.Answer(c.body, c.delay, c.neverEnds);
    // The chat opens, the first refresh waits its 3 s of game time and no more.
    RunResult run = Play(stand.baseUrl(), "Вася", "frames 10\ntap Canvas/WindowGameplay/SideButtons/ChatButton\nframes 2\n"
                                                  "call netIdle 2\nwait 3.5\ncall netIdle 0.5\nframes 3\ndump bad.json\n");
    // netIdle may report requests still running for the slow servers: that is a failed call.
    const nlohmann::json dump = Dump("bad.json");
    ASSERT_TRUE(dump.is_object()) << c.what << "\n" << run.output;
    const nlohmann::json chat = Chat(dump);
    EXPECT_EQ(chat["errorText"], c.errorText) << c.what;
    if (c.chatText != "*") {
      EXPECT_EQ(chat["chatText"], c.chatText) << c.what;
    }
    // A frame count this high shows that the game kept drawing while the request was pending and
    // did not block on it.
    EXPECT_GE(dump["frame"].get<int>(), 200) << c.what;
  }

  // Down: nothing listens on the port. The chat says so; the promo codes that need no server
  // still pay; the administrator's page says it cannot reach the server and makes no code.
  const std::string page = "Canvas/PromoHelper/Panel/AdminButtons/";
  // The token is supplied here, so the promo page's failures can only come from the connection. A
  // refused connection ends quickly and leaves no request running, which is why this run, unlike
  // those in the loop, must exit with 0.
  RunResult run = Play("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/game/", "Вася",
                       kOpenChat + "dump down.json\ntap Canvas/WindowChat/Panel/Back\nframes 3\n" + PromoCode("ruk2560") +
                           "dump coins.json\ntap " + kOk + "\nframes 3\n" + PromoCode("390152") + "tap " + kOk +
                           "\nframes 3\ntap Canvas/WindowPromoCode/Panel/AdminPage\nframes 20\ntap " + page +
                           "CreatePage/AddButton\ncall netIdle\nframes 3\ndump add.json\ntap " + kOk + "\nframes 3\ntap " + page +
                           "Tabs/Tab1\ncall netIdle\nframes 3\ndump list.json\n",
                       true);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json down = Dump("down.json");
  EXPECT_EQ(Chat(down)["errorText"], "Нет подключения к интернету.");
  EXPECT_FALSE(pk::test::ActiveInDump(down, "Canvas/WindowChat/Panel/ChatPage/InputObject/SendButton"));
  EXPECT_TRUE(pk::test::ActiveInDump(down, "Canvas/WindowChat/Panel/ChatPage/ErrorObject"));
  nlohmann::json coins = Dump("coins.json");
  EXPECT_EQ(Dialog(coins), "+1000 монет");
  // The starting 500 plus the 1000 of this code, paid without any server.
  EXPECT_EQ(coins["store"]["coinsCount"], 1500);
  EXPECT_EQ(Dialog(Dump("add.json")), "Код не создан: нет подключения к серверу.");
  EXPECT_EQ(DumpedComponent(Dump("list.json"), "Canvas/PromoHelper", "PromoHelper")["currentCodes"],
            "Нет подключения к серверу.");
}

// The desktop's sign-in: the nickname dialog comes once, refuses what the chat could not show,
// keeps a good name and signs the player in; the next start asks no more.
TEST_F(Online, ANicknameIsPickedOnceAndSignsThePlayerIn) {
  GameServer server(dir_.path(), kToken, 0);
  const std::string dialog = "Canvas/WindowNickname/Panel/";
  // "<b>" loses its brackets and leaves one letter, which is below the minimum of two. After the
  // good name the script waits 2.2 s, long enough for another chat refresh under the new name.
  std::string script = kOpenChat + "frames 20\ndump asked.json\ntap " + dialog + "Input\ntype <b>\nframes 1\ntap " + dialog +
                       "Save\nframes 2\ndump refused.json\ntap " + dialog + "Input\ntype Алёна\nframes 1\ntap " + dialog +
                       "Save\nframes 3\nwait 2.2\ncall netIdle\nframes 3\ndump named.json\n" + Say("Всем привет") +
                       "dump said.json\n";
  // The empty user matters: with services.userName set, the player would be signed in from the
  // start and never be asked.
  RunResult run = Play(server.baseUrl(), "", script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json asked = Dump("asked.json");
  EXPECT_TRUE(pk::test::ActiveInDump(asked, "Canvas/WindowNickname"));
  EXPECT_FALSE(Chat(asked)["signedIn"].get<bool>());
  EXPECT_TRUE(pk::test::ActiveInDump(asked, "Canvas/WindowChat/Panel/ChatPage/LoginButton"));
  EXPECT_EQ(DumpedComponent(Dump("refused.json"), "Canvas/WindowNickname", "WindowNickname")["errorText"],
            "Ник должен быть не короче 2 букв.");
  nlohmann::json named = Dump("named.json");
  EXPECT_FALSE(pk::test::ActiveInDump(named, "Canvas/WindowNickname"));
  // The refused entry was not cleared, so the second typing added to it; with the brackets
  // dropped, the leftover b stands before Алёна.
  EXPECT_EQ(named["store"]["playerNickname"], "bАлёна");
  EXPECT_TRUE(Chat(named)["signedIn"].get<bool>());
  EXPECT_TRUE(pk::test::ActiveInDump(named, "Canvas/WindowChat/Panel/ChatPage/InputObject"));
  EXPECT_FALSE(pk::test::ActiveInDump(named, "Canvas/WindowChat/Panel/ChatPage/LoginButton"));
  EXPECT_NE(Chat(Dump("said.json"))["chatText"].get<std::string>().find(">bАлёна:</color> Всем привет"), std::string::npos);

  // The script waits the same 20 frames after which the first run was already showing the dialog,
  // so its absence here does not mean that the dump came too early.
  ASSERT_EQ(Play(server.baseUrl(), "", kOpenChat + "frames 20\ndump again.json\n").exitCode, 0);
  nlohmann::json again = Dump("again.json");
  EXPECT_FALSE(pk::test::ActiveInDump(again, "Canvas/WindowNickname"));
  EXPECT_TRUE(Chat(again)["signedIn"].get<bool>());
}

// A long chat scrolls; while the player reads older lines, an answer that drops the two oldest
// lines and brings three new ones keeps the same lines in view and offers the way down.
TEST_F(Online, NewLinesDoNotMoveTheViewWhileReadingOlderOnes) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("Игрок" + std::to_string(i) + ":сообщение номер " + std::to_string(i) + ":#4FC3F7FF\n");
  std::string first, second;
  for (int i = 0; i < 40; ++i) first += lines[static_cast<size_t>(i)];
  for (int i = 2; i < 40; ++i) second += lines[static_cast<size_t>(i)];
  for (int i = 40; i < 43; ++i) second += "Игрок" + std::to_string(i) + ":новое " + std::to_string(i) + ":#81C784FF\n";
  StandInServer stand;
  // Requests after the second keep getting the last answer, so a further refresh changes nothing
  // while the remaining dumps are made.
  stand.AnswerSequence({first, second});
  // The view is scrolled up by 600 before the second answer arrives; the 2.2 s wait is what brings
  // the next refresh.
  RunResult run = Play(stand.baseUrl(), "Вася", kOpenChat + "dump end.json\ncall chatScroll 600\nframes 2\ndump reading.json\n"
                                                              "wait 2.2\ncall netIdle\nframes 3\ndump after.json\n"
                                                              "tap Canvas/WindowChat/Panel/ChatPage/Viewport/NewLines\nframes 2\n"
                                                              "dump down.json\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The auto return type makes this a copy, which it has to be, since the dump it reads from is a
  // temporary.
  auto scroll = [&](const char* file) { return DumpedComponent(Dump(file), "Canvas/WindowChat/Panel/ChatPage/Viewport", "ChatScroll"); };
  const nlohmann::json end = scroll("end.json"), reading = scroll("reading.json"), after = scroll("after.json"),
                       down = scroll("down.json");
  EXPECT_TRUE(end["following"]);
  EXPECT_FLOAT_EQ(end["scrollTop"].get<float>(), end["maxScroll"].get<float>());
  // The chat must be well over 600 taller than its view; otherwise the scroll would stop at the
  // top and the distances below would not come out.
  EXPECT_GT(end["maxScroll"].get<float>(), 1000.0f);
  EXPECT_FALSE(reading["following"]);
  EXPECT_NEAR(reading["scrollTop"].get<float>(), end["scrollTop"].get<float>() - 600, 0.5f);
  // One line more in all; the view moved up by the two dropped lines, so it shows the same ones.
  const float oneLine = after["contentHeight"].get<float>() - reading["contentHeight"].get<float>();
  EXPECT_GT(oneLine, 20.0f);
  // The content above the reader shrank by two lines, so the offset must shrink by the same
  // amount. This relies on every line having the same height, which these short texts give.
  EXPECT_NEAR(after["scrollTop"].get<float>(), reading["scrollTop"].get<float>() - 2 * oneLine, 0.5f);
  EXPECT_FALSE(after["following"]);
  EXPECT_TRUE(after["newLinesBelow"]);
  EXPECT_TRUE(pk::test::ActiveInDump(Dump("after.json"), "Canvas/WindowChat/Panel/ChatPage/Viewport/NewLines"));
  // Tapping the button goes to the end and also turns following back on.
  EXPECT_TRUE(down["following"]);
  EXPECT_FLOAT_EQ(down["scrollTop"].get<float>(), down["maxScroll"].get<float>());
}

// The pictures QA looks at: the chat with several players and a support notice, the
// administrator mode, the promo-code screen and the chat with no server.
TEST_F(Online, Screenshots) {
  // The interval of 0 ms is needed because Петя posts twice within a moment.
  GameServer server(dir_.path(), kToken, 0);
  ASSERT_NE(server.port(), 0);
  for (const auto& [nick, text] : std::vector<std::pair<std::string, std::string>>{
           {"Петя", "Привет всем! Кто уже накормил Пуфкина?"},
           {"Маша", "Я! Он съел три пончика и уснул )"},
           {"Вова", "А как открыть игру со змейкой?"},
           {"Петя", "Нужен 4 уровень"}})
    ASSERT_EQ(Post(server.port(), nick, text), "ok");
  ASSERT_EQ(HttpGet(server.port(), "/game/Chat/send.php?nickName=support&message=" +
                                       pk::UrlEscape("Сегодня в полночь сервер обновится, чат будет недоступен 10 минут.") +
                                       "&rank=admin&color=%23E0559AFF",
                    kToken)
                .body,
            "ok");
  ASSERT_EQ(Post(server.port(), "Лиза", "Всем привет!!! У кого есть очки?"), "ok");
  // The 25 frames before each picture let the windows settle. The promo picture is taken before
  // Check is tapped, so the typed code is still to be seen without a dialog over it.
  std::string script = kOpenChat + "frames 25\nscreenshot chat.png\ntap Canvas/WindowChat/Panel/Back\nframes 3\n" +
                       "frames 10\ncall openScreen WindowPromoCode\nframes 25\ntap Canvas/WindowPromoCode/Panel/Input\ntype 390152\n"
                       "frames 2\nscreenshot promo.png\ntap Canvas/WindowPromoCode/Panel/Check\nframes 25\ntap " +
                       kOk + "\nframes 3\ntap Canvas/WindowPromoCode/Panel/Back\nframes 3\ntap Canvas/WindowSettings/Panel/BackButton\nframes 3\n" + kOpenChat +
                       "frames 25\nscreenshot admin.png\ndump admin.json\n";
  RunResult run = Play(server.baseUrl(), "Вася", script, true);
  // This stands before the exit-code check, so a machine that cannot create a GL context skips the
  // test and does not fail it.
  if (run.output.find("No offscreen GL context") != std::string::npos) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  RunResult offline = Play("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/game/", "Вася",
                           kOpenChat + "frames 25\nscreenshot offline.png\n", false, "data-offline");
  ASSERT_EQ(offline.exitCode, 0) << offline.output;
  for (const char* shot : {"chat.png", "promo.png", "admin.png", "offline.png"}) {
    std::ifstream f(dir_ / shot, std::ios::binary);
    // The string already has eight characters, so read() can fill it in place; a shorter file
    // fails the read. A PNG starts with one non-text byte followed by the letters PNG, hence the
    // substring from 1.
    std::string header(8, '\0');
    ASSERT_TRUE(f.read(header.data(), 8)) << shot;
    EXPECT_EQ(header.substr(1, 3), "PNG") << shot;
  }
  EXPECT_TRUE(pk::test::ActiveInDump(Dump("admin.json"), "Canvas/WindowChat/Panel/AdminButtons"));
}

}  // namespace
}  // namespace pufkin::test
