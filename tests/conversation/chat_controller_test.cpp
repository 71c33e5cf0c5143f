// Matching a phrase to an entry, the random pools, the answer commands and the clip cache, as
// Pufkin plays them in the room.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.h"
#include "engine/ui/input_field.h"
#include "tests/conversation/conversation_fixture.h"

namespace pufkin::test {
namespace {

using nlohmann::json;

std::string Entry(const std::string& type, const std::string& question, const std::string& answers) {
  return json{{"PhraseType", type}, {"Question", question}, {"Answers", answers}}.dump();
}
std::string BookOf(const std::vector<std::string>& entries) {
  std::string s = "[";
  for (size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
  return s + "]";
}

// Which answer text (the entry's Answers) a message gets; "" when none.
std::string Match(ChatController& chat, const std::string& message) {
  const Item* item = chat.GetAnswerNew(LowerText(message));
  return item ? item->Answers : "";
}

TEST(ChatMatching, RulesOfThePhrasePassAsATable) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({
      Entry("Or", "привет|здравствуй", "hello"),
      Entry("And", "как\nдела", "howareyou"),
      Entry("Full", "да", "yes"),
      Entry("Or", "", "dots"),             // no question: the one piece "..."
      Entry("None", "кот", "never"),       // never matched
      Entry("Or", "кот|кошка", "cat"),
      Entry("Or", "кошка", "cat2"),        // later than "cat": never reached for "кошка"
      Entry("Or", "ёлка", "tree"),
      Entry("Or", "HELLO", "latin"),       // triggers are lower-cased too
      Entry("Or", "зима\r\nснег", "winter"),
      Entry("Or", "лето|", "anything"),    // a trailing separator: an empty piece fits everything
  }));
  struct Case { const char* message; const char* answer; } cases[] = {
      {"Привет!", "hello"},
      {"ЗДРАВСТВУЙ, Пуфкин", "hello"},
      {"ну как твои дела", "howareyou"},
      {"Как ДЕЛА?", "howareyou"},
      {"да", "yes"},
      {"Да", "yes"},
      {"Ёлка", "tree"},
      {"елка", "anything"},          // "ё" and "е" are different letters
      {"hello there", "latin"},
      {"на улице снег", "winter"},
      {"как ты", "anything"},        // not And: "дела" is missing
      {"да да", "anything"},         // not Full
      {"ну...", "dots"},
      {"кот", "cat"},
      {"кошка", "cat"},
      {"привет, как дела", "hello"}, // the first entry that fits wins
      {"кто-нибудь", "anything"},
  };
  for (const Case& c : cases) EXPECT_EQ(Match(*chat, c.message), c.answer) << c.message;
  EXPECT_TRUE(chat->usedRandom.empty());  // the phrase pass records nothing
}

TEST(ChatMatching, RandomPoolsCycleWithoutRepeatsAndStartAfreshAfterTheEmptyOne) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({
      Entry("Or", "привет", "hello"),
      Entry("RandomQ", "", "q1"), Entry("RandomQ", "", "q2"), Entry("RandomQ", "", "q3"),
      Entry("Random", "", "r1"), Entry("Random", "", "r1"),  // the same Answers: used together
  }));
  pk::LogCapture log;
  std::set<std::string> first;
  for (int i = 0; i < 3; ++i) first.insert(Match(*chat, "как жизнь?"));
  EXPECT_EQ(first, (std::set<std::string>{"q1", "q2", "q3"}));
  EXPECT_EQ(Match(*chat, "а ты где?"), "");
  EXPECT_EQ(log.Count("random Q clear"), 1);
  EXPECT_TRUE(chat->usedRandomQ.empty());
  EXPECT_NE(Match(*chat, "почему?"), "");  // a new cycle
  EXPECT_EQ(chat->usedRandomQ.size(), 1u);

  EXPECT_EQ(Match(*chat, "как жизнь"), "r1");  // no question mark: the other pool
  EXPECT_EQ(Match(*chat, "ну и ну"), "");
  EXPECT_EQ(log.Count("random clear"), 1);
  EXPECT_EQ(Match(*chat, "ну и ну"), "r1");
}

TEST(ChatMatching, ABookWithoutRandomEntriesLeavesUnmatchedPhrasesUnanswered) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({Entry("Or", "привет", "hello")}));
  chat->PlayAnswer("что-то совсем другое");
  w.Frame();
  EXPECT_TRUE(w.Said().empty());
  EXPECT_EQ(w.urls.size(), 1u);  // the book only
}

TEST(ChatAnswers, CoinCommandPaysShowsTheDialogAndSaysTheClip) {
  ConversationWorld w;
  SaveManager::SetCoinsCount(100);
  int refreshed = 0;
  ChatController* chat = w.AddChat(BookOf({Entry("Or", "монетки", "privet^coins=50")}));
  chat->updateCoinsCount = [&] { ++refreshed; };
  chat->PlayAnswer("Дай монетки");
  EXPECT_EQ(SaveManager::coinsCount(), 150);
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(RoomWorld::IsOpen(*w.dialog));
  EXPECT_EQ(RoomWorld::DialogText(*w.dialog), "Тебе начислено 50 дополнительных монет!");
  ASSERT_EQ(w.urls.size(), 2u);
  EXPECT_EQ(w.urls[1], "http://content.test/sounds/privet.mp3");
  w.Answer("no book");  // the book request
  w.Answer();
  EXPECT_EQ(w.Said(), (std::vector<std::string>{"privet"}));
}

TEST(ChatAnswers, BrokenCommandsAbandonTheAnswerBeforeAnythingHappens) {
  const char* broken[] = {"privet^coins",      "privet^coins=",      "privet^coins=abc", "privet^coins=5x",
                          "privet^coins=1.5",  "privet^coins=99999999999", "privet^coins=20000",
                          "privet^anim",       "privet^anim=",
                          "a^coins=5^anim=Dance", "a=b^coins=5"};  // the value is the second piece between "="s
  for (const char* answer : broken) {
    ConversationWorld w;
    SaveManager::SetCoinsCount(100);
    ChatController* chat = w.AddChat(BookOf({Entry("Or", "а", answer)}));
    pk::LogCapture log;
    chat->PlayAnswer("а");
    w.Frame();
    EXPECT_EQ(SaveManager::coinsCount(), 100) << answer;
    EXPECT_FALSE(RoomWorld::IsOpen(*w.dialog)) << answer;
    EXPECT_EQ(w.urls.size(), 1u) << answer;  // no clip requested
    EXPECT_TRUE(w.Said().empty()) << answer;
    EXPECT_EQ(log.Count("not said"), 1) << answer;
  }
}

TEST(ChatAnswers, CommandValuesThatAreFine) {
  struct Case { const char* answer; int coins; const char* clip; const char* anim; } cases[] = {
      {"privet^coins= 7 ", 107, "privet", ""},
      {"privet^coins=-30", 70, "privet", ""},
      {"privet^coins=-500", 0, "privet", ""},  // never below zero
      {"Пляшу!^anim=Dance", 100, "Пляшу!", "Dance"},
  };
  for (const Case& c : cases) {
    ConversationWorld w;
    SaveManager::SetCoinsCount(100);
    ChatController* chat = w.AddChat(BookOf({Entry("Or", "а", c.answer)}));
    chat->PlayAnswer("а");
    EXPECT_EQ(SaveManager::coinsCount(), c.coins) << c.answer;
    AnswerCommand command = ParseAnswer(c.answer);
    EXPECT_EQ(command.clip, c.clip);
    EXPECT_EQ(command.anim, c.anim);
    EXPECT_EQ(w.urls.back(), chat->ClipUrl(c.clip)) << c.answer;
  }
}

TEST(ChatAnswers, EachClipIsFetchedOnceAndThenSaidFromMemory) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({Entry("Or", "привет", "Привет! Я Пуфкин?")}));
  w.Answer("offline");  // no server book: the built-in one stays
  EXPECT_EQ(chat->bookSource(), "built-in");

  chat->PlayAnswer("привет");
  chat->PlayAnswer("привет");  // a second request while the first is in flight
  ASSERT_EQ(w.urls.size(), 3u);
  // One path segment: the space, "!" and "?" are escaped, the server decodes them back.
  EXPECT_EQ(w.urls[1], "http://content.test/sounds/%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%21%20%D0%AF%20"
                       "%D0%9F%D1%83%D1%84%D0%BA%D0%B8%D0%BD%3F.mp3");
  w.Answer();
  w.Quiet();
  w.Answer();
  ASSERT_EQ(chat->clips.size(), 1u);  // the second download is said, not cached again
  EXPECT_EQ(chat->clips[0]->name(), "Привет! Я Пуфкин?");
  w.Quiet();
  chat->PlayAnswer("Привет");
  EXPECT_EQ(w.urls.size(), 3u);  // from the cache
  EXPECT_EQ(w.Said().size(), 3u);
  EXPECT_EQ(chat->clipDownloads(), 2);
}

TEST(ChatAnswers, AFailedClipSaysAnErrorClipAndIsAskedForAgainNextTime) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({Entry("Or", "привет", "hi")}));
  w.Answer("offline");
  pk::LogCapture log;
  chat->PlayAnswer("привет");
  w.Answer("HTTP 500");
  EXPECT_EQ(w.Said(), (std::vector<std::string>{"error_1"}));
  EXPECT_EQ(log.Count("could not be fetched"), 1);
  // A body that did not decode (not an MP3): the link gives no clip.
  w.Quiet();
  chat->PlayAnswer("привет");
  w.requests.back()->done = true;
  w.Frame();
  EXPECT_EQ(w.Said().size(), 2u);
  EXPECT_TRUE(chat->clips.empty());
  EXPECT_EQ(w.urls.size(), 3u);
}

TEST(ChatAnswers, WithoutAServerLinkEveryNewAnswerIsAnErrorClip) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({Entry("Or", "привет", "hi")}), false);
  chat->PlayAnswer("привет");
  EXPECT_EQ(w.Said(), (std::vector<std::string>{"error_1"}));
}

TEST(ChatBook, TheServerBookReplacesTheBuiltInOneOnlyWhenItParses) {
  struct Case { std::string body; std::string error; bool replaced; } cases[] = {
      {BookOf({Entry("Or", "сервер", "server")}), "", true},
      {"это не JSON", "", false},
      {R"({"items": []})", "", false},
      {R"([{"Question": 5, "Answers": "x", "PhraseType": "Or"}])", "", false},
      {R"([{"Question": "a", "Answers": "x", "PhraseType": "Or", "Price": "10"}])", "", false},
      {R"([{"Question": "a", "Answers": "x", "PhraseType": "Maybe"}])", "", false},
      {R"([1, 2])", "", false},
      {std::string("[\"\xff\"]"), "", false},
      {std::string(kMaxBookBytes + 1, ' '), "", false},
      {BookOf({Entry("Or", "сервер", "server")}), "HTTP 500", false},
  };
  for (const Case& c : cases) {
    ConversationWorld w;
    ChatController* chat = w.AddChat(BookOf({Entry("Or", "привет", "hello")}));
    ASSERT_EQ(w.urls.at(0), "http://content.test/book.json");
    pk::LogCapture log;
    w.requests[0]->done = true;
    w.requests[0]->body = c.body;
    w.requests[0]->err = c.error;
    w.Frame();
    EXPECT_EQ(chat->bookSource(), c.replaced ? "server" : "built-in") << c.body.substr(0, 60);
    EXPECT_EQ(Match(*chat, "привет"), c.replaced ? "" : "hello");
    // A refused book or a failed download says why in one line.
    EXPECT_EQ(log.Count("keeping the current book"), c.replaced ? 0 : 1) << c.body.substr(0, 60);
  }
}

TEST(ChatInput, TheSendControlClearsTheFieldAndLongOrBrokenTextIsSafe) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookOf({Entry("Or", "привет", "hello"), Entry("Random", "", "r")}));
  auto* field = w.world.CreateObject("Input")->AddComponent<pk::InputField>();
  chat->inputPhrase = field;
  chat->PlayAnswerFromInput();  // empty: still counted and cleared
  EXPECT_EQ(field->text, "");
  field->SetText("Привет!");
  chat->PlayAnswerFromInput();
  EXPECT_EQ(field->text, "");

  std::string huge;
  for (int i = 0; i < 10000; ++i) huge += "ы";
  chat->PlayAnswer(huge + "привет");  // the trigger lies beyond what is looked at
  json dump;
  chat->Dump(dump);
  EXPECT_EQ(CodePoints(dump["lastPhrase"].get<std::string>()), kMaxPhraseCodePoints);
  chat->PlayAnswer(std::string("при\xff\xfe" "вет"));  // broken bytes are dropped
  chat->Dump(dump);
  EXPECT_EQ(dump["lastPhrase"], "привет");
  EXPECT_EQ(dump["phrases"], 4);
}

}  // namespace
}  // namespace pufkin::test
