// The question list: masked entries, buying for coins, playing a bought one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/ui/text.h"
#include "game/conversation/window_questions.h"
#include "tests/conversation/conversation_fixture.h"

namespace pufkin::test {
namespace {

using nlohmann::json;

// An entry template with just the parts the list fills.
pk::Template Entry() {
  // The lambda runs for each entry built from the template, so every entry gets its own three
  // texts and its own lock object, all children of its root.
  return [](pk::Object& root) {
    auto* q = root.AddComponent<QuestionButton>();
    pk::World& w = root.world();
    q->itemName = w.CreateObject("Name", &root)->AddComponent<pk::Text>();
    q->itemName2 = w.CreateObject("Stars", &root)->AddComponent<pk::Text>();
    q->priceText = w.CreateObject("Price", &root)->AddComponent<pk::Text>();
    q->lockedButton = w.CreateObject("Locked", &root);
  };
}

// Builds a book as JSON text with n numbered entries. Entry i costs 10 * i coins and has the ID
// "q" plus i, so entry 3 costs 30 and entry 0 is free. The extra text must be one or more whole
// JSON objects separated by commas.
std::string BookOfQuestions(int n, const std::string& extra = "") {
  json items = json::array();
  for (int i = 0; i < n; ++i)
    items.push_back({{"PhraseType", "Or"}, {"Question", "вопрос " + std::to_string(i)},
                     {"Answers", "ответ " + std::to_string(i)}, {"QuestionExample", "Вопрос " + std::to_string(i)},
                     {"ID", "q" + std::to_string(i)}, {"Price", 10 * i}});
  std::string s = items.dump();
  // Cuts off the closing bracket, appends the extra objects and closes the array again. This needs
  // n of at least 1, since the comma must follow an entry.
  if (!extra.empty()) s = s.substr(0, s.size() - 1) + "," + extra + "]";
  return s;
}

struct QuestionsWorld : ConversationWorld {
  WindowQuestions* AddList(const std::string& book) {
    world.Instantiate("WindowQuestions", [&](pk::Object& root) {
      // Switched off before the component is added, so that Awake and OnEnable wait until the
      // book, prefab, text and callback below are in place.
      root.SetActive(false);
      list = root.AddComponent<WindowQuestions>();
      list->book = *ParseBook(book, "test");
      list->buttonPrefab = Entry();
      list->coinsCountText = world.CreateObject("Coins", &root)->AddComponent<pk::Text>();
      list->backToGameplay = [this] { ++backs; };
    });
    return list;
  }
  void OpenList() {
    list->Open();
    Frame();
  }
  WindowQuestions* list = nullptr;
  int backs = 0;
};

TEST(QuestionList, MaskKeepsSpacesAndTheLengthInCharacters) {
  // The mask counts characters and not bytes: "как" is six bytes in UTF-8 but gives three stars.
  // Only the space survives; punctuation and the tab become stars too.
  struct Case { const char* in; const char* out; } cases[] = {
      {"как дела", "*** ****"}, {"Привет, Пуфкин!", "******* *******"}, {" а ", " * "}, {"", ""}, {"a\tb", "***"}};
  for (const Case& c : cases) EXPECT_EQ(MaskQuestion(c.in), c.out) << c.in;
}

TEST(QuestionList, TenEntriesGiveNoListElevenListEveryLongEnoughExample) {
  {
    // The block ends the first world before the second one is made.
    QuestionsWorld w;
    w.AddList(BookOfQuestions(10));
    w.OpenList();
    EXPECT_TRUE(w.list->entries().empty());
  }
  QuestionsWorld w;
  // Two letters are too few to be listed, while the five characters of "Кто?!" below are enough,
  // even with the kind "None" and no Question or Price.
  const std::string shortOne = R"({"PhraseType": "Random", "Answers": "x", "QuestionExample": "Да", "ID": "short"})";
  const std::string anyKind = R"({"PhraseType": "None", "Answers": "y", "QuestionExample": "Кто?!", "ID": "none"})";
  w.AddList(BookOfQuestions(11, shortOne + "," + anyKind));
  w.OpenList();
  auto entries = w.list->entries();
  ASSERT_EQ(entries.size(), 12u);  // 11 + the None entry; the two-letter example is left out
  EXPECT_EQ(entries.back()->myItem.ID, "none");
  EXPECT_EQ(entries[3]->itemName.Get()->text, "Вопрос 3");
  // Until it is bought, the entry's second text is the masked example: six letters, the space, one
  // digit.
  EXPECT_EQ(entries[3]->itemName2.Get()->text, "****** *");
  EXPECT_EQ(entries[3]->priceText.Get()->text, "30");
  EXPECT_TRUE(entries[3]->lockedButton.Get()->activeSelf());
  // Only kPerPage entries show at a time.
  EXPECT_TRUE(entries[0]->object().activeSelf());
  // Entries on other pages exist but are switched off; counting from 0, index kPerPage is the
  // first one on the second page.
  EXPECT_FALSE(entries[WindowQuestions::kPerPage]->object().activeSelf());
  w.list->_NextPage_();
  EXPECT_TRUE(entries[WindowQuestions::kPerPage]->object().activeSelf());

  // A book that arrives after the list was built does not rebuild it.
  w.list->book = *ParseBook(BookOfQuestions(20), "later");
  // A rebuild on reopening would give 20 entries, so the 12 below show that the first list was
  // kept.
  w.list->Close();
  w.OpenList();
  EXPECT_EQ(w.list->entries().size(), 12u);
}

TEST(QuestionList, BuyingNeedsTheCoinsAndUnlocksForGood) {
  QuestionsWorld w;
  // 25 coins lie between the two prices tried: 30 is refused and takes nothing, 20 is accepted and
  // leaves 5.
  SaveManager::SetCoinsCount(25);
  w.AddList(BookOfQuestions(12));
  w.OpenList();
  QuestionButton* dear = w.list->entries()[3];  // 30 coins
  dear->BuyTrick();
  EXPECT_EQ(RoomWorld::DialogText(*w.dialog), "Не хватает монет!");
  EXPECT_EQ(SaveManager::coinsCount(), 25);
  EXPECT_FALSE(dear->bought());
  // Answers the refusal before the next purchase, whose message is read from the same dialog.
  w.dialog->_OK_();

  QuestionButton* cheap = w.list->entries()[2];  // 20 coins
  cheap->BuyTrick();
  EXPECT_EQ(RoomWorld::DialogText(*w.dialog), "Куплено: Вопрос 2");
  EXPECT_EQ(SaveManager::coinsCount(), 5);
  // The purchase is stored under the entry's ID, not under its place in the list.
  EXPECT_EQ(w.store->GetInt("isBought_q2"), 1);
  EXPECT_FALSE(cheap->lockedButton.Get()->activeSelf());
  EXPECT_EQ(w.list->coinsCountText.Get()->text, "5");
}

TEST(QuestionList, PlayingABoughtEntryIsLikeTypingItAndClosesTheList) {
  QuestionsWorld w;
  // The chat and the list get equal books, so the example of entry 5 finds the chat's own entry 5
  // and its answer.
  ChatController* chat = w.AddChat(BookOfQuestions(12));
  w.AddList(BookOfQuestions(12));
  w.OpenList();
  // Marks the entry as bought directly in the store, without spending coins. The entry is already
  // built by then, hence the switching off and on below.
  w.store->SetInt("isBought_q5", 1);
  QuestionButton* entry = w.list->entries()[5];
  entry->object().SetActive(false);  // enabling refreshes the lock
  entry->object().SetActive(true);
  EXPECT_FALSE(entry->lockedButton.Get()->activeSelf());
  entry->_DoTrick_();
  EXPECT_FALSE(w.list->object().activeSelf());
  // Playing an entry reports back to the gameplay window exactly once.
  EXPECT_EQ(w.backs, 1);
  json dump;
  chat->Dump(dump);
  EXPECT_EQ(dump["phrases"], 1);
  EXPECT_EQ(dump["lastAnswer"], "ответ 5");
  EXPECT_EQ(w.urls.back(), chat->ClipUrl("ответ 5"));
}

}  // namespace
}  // namespace pufkin::test
