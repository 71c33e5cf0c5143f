// The game's own phrase book (content/phrasebook.json): big enough, child-safe, spoken by the
// build, and answering what children really type with the entry meant for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/conversation/conversation_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin::test {
namespace {

// Checks the text helpers on literal cases, then puts the shipped book through ParseBook and walks
// its entries for size, unique IDs, answer wording and matching clips. The last test instead loads
// the same text into a ChatController and asks it for the entry behind each phrase of a table.
// ReadAll gives empty text for a file it can't open, so a wrong path shows up only in the parsing
// or size checks after it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string BookText() { return ReadAll(std::string(PUFKIN_SOURCE_DIR) + "/content/phrasebook.json"); }

TEST(PhraseBookText, PiecesLowerCaseAndCommandsByTheRules) {
  EXPECT_EQ(SplitPieces(""), (std::vector<std::string>{"..."}));
  EXPECT_EQ(SplitPieces("a||b"), (std::vector<std::string>{"a", "", "b"}));
  // "\r\n" is one separator, not two, or an empty piece would stand between "a" and "b"; the final
  // "|" does leave one.
  EXPECT_EQ(SplitPieces("a\r\nb\rc\nd|"), (std::vector<std::string>{"a", "b", "c", "d", ""}));
  struct Case { const char* in; const char* out; } lower[] = {
      {"ПРИВЕТ, Пуфкин!", "привет, пуфкин!"}, {"ЁЛКА Ёж", "ёлка ёж"}, {"HeLLo", "hello"},
      {"Е\xCC\x88", "ё"},                                     // е + combining diaeresis composes to ё
      {"при\xff\xfeвет", "привет"}, {"ΣΟΦΙΑ", "σοφια"}, {"", ""},
  };
  for (const Case& c : lower) EXPECT_EQ(LowerText(c.in), c.out) << c.in;
  // Lengths count code points, not bytes: "ёжик" is 8 bytes in UTF-8 but 4 here.
  EXPECT_EQ(std::string(PrefixCodePoints("ёжик", 2)), "ёж");
  EXPECT_EQ(CodePoints("ёжик"), 4u);
}

TEST(PhraseBookText, TheBuiltInBookIsBigChildSafeAndCoversEveryKind) {
  auto book = ParseBook(BookText(), "content/phrasebook.json");
  ASSERT_TRUE(book);
  EXPECT_GE(book->items.size(), 300u);
  std::map<EPhraseType, int> kinds;
  size_t listed = 0;
  std::set<std::string> ids;
  for (const Item& item : book->items) {
    ++kinds[item.phraseType()];
    // insert().second is false for an ID already seen. The search for "rude_names" below relies on
    // this, as it would keep the last of several matches.
    EXPECT_TRUE(ids.insert(item.ID).second) << "every entry has its own ID: " << item.ID;
    if (CodePoints(item.QuestionExample) >= 3) ++listed;
  }
  EXPECT_GE(listed, 30u);
  // operator[] adds a missing kind with a count of 0, so an absent kind fails the check instead of
  // throwing.
  for (EPhraseType t : {EPhraseType::None, EPhraseType::Or, EPhraseType::And, EPhraseType::Full, EPhraseType::Random,
                        EPhraseType::RandomQ})
    EXPECT_GT(kinds[t], 0) << ToString(t);

  // Pufkin never says back a word he tells children not to use.
  const Item* rude = nullptr;
  for (const Item& item : book->items)
    if (item.ID == "rude_names") rude = &item;
  ASSERT_TRUE(rude);
  for (const Item& item : book->items)
    for (const std::string& answer : item.splittedAnswers()) {
      const std::string said = LowerText(answer);
      // This is a substring search, so a listed word inside a longer harmless one fails too. An
      // empty piece in that entry's Question would be found at position 0 and fail every answer.
      for (const std::string& word : rude->splittedQuestions())
        EXPECT_EQ(said.find(word), std::string::npos) << item.ID << ": " << answer;
      EXPECT_TRUE(ParseAnswer(answer).ok) << item.ID << ": " << answer;
    }
}

TEST(PhraseBookText, EveryAnswerIsSpokenByTheBuild) {
  const std::string index = pk::test::BinaryDir() + "/generated/content_server/sounds/index.json";
  if (!std::filesystem::exists(index)) GTEST_SKIP() << "built without assets";
  nlohmann::json clips = nlohmann::json::parse(ReadAll(index));
  auto book = ParseBook(BookText(), "content/phrasebook.json");
  ASSERT_TRUE(book);
  for (const Item& item : book->items)
    for (const std::string& answer : item.splittedAnswers()) {
      // The index is keyed by the clip part alone: "privet^coins=50" is looked up as "privet".
      const std::string clip = ParseAnswer(answer).clip;
      EXPECT_TRUE(clips.contains(clip)) << item.ID << ": no clip for '" << clip << "'";
    }
}

// What children type, typos, capitals, "ё"/"е" and punctuation included, and the entry that must
// answer each: tests/conversation/child_phrases.json. "random" / "randomq": no entry fits and the
// answer comes from the random pools.
TEST(PhraseBookText, ChildrensPhrasesReachTheirEntries) {
  ConversationWorld w;
  ChatController* chat = w.AddChat(BookText());
  ASSERT_GE(chat->book.items.size(), 300u);
  nlohmann::json table = nlohmann::json::parse(ReadAll(std::string(PUFKIN_SOURCE_DIR) + "/tests/conversation/child_phrases.json"));
  ASSERT_GE(table.size(), 100u);
  for (const auto& row : table) {
    const std::string phrase = row["phrase"], want = row["id"];
    // Asking for the entry directly skips PlayAnswer, so no clip is requested and no command runs.
    const Item* item = chat->GetAnswerNew(LowerText(phrase));
    ASSERT_TRUE(item) << phrase;
    if (want == "random" || want == "randomq") {
      EXPECT_EQ(item->phraseType(), want == "random" ? EPhraseType::Random : EPhraseType::RandomQ) << phrase << " -> " << item->ID;
      // A used-up pool yields no entry for one call, which would stop the test at the ASSERT
      // above. Emptying both lists lets the table hold more random rows than a pool has entries.
      chat->usedRandom.clear();
      chat->usedRandomQ.clear();
    } else {
      EXPECT_EQ(item->ID, want) << phrase;
    }
  }
}

}  // namespace
}  // namespace pufkin::test
