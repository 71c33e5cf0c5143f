/*
 * Builds a paged list of question entries from the book and lets the player buy and ask them.
 * Start makes the entries once, and paging afterwards just switches them on and off and places
 * them in rows. What is bought and how many coins are left live in SaveManager, so entries and
 * purse read them afresh on each refresh. Asking a bought question passes it to the chat and then
 * closes the list.
 */
#include "game/conversation/window_questions.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/conversation/chat_controller.h"
#include "game/state/save_manager.h"
#include "game/ui/super_button.h"
#include "game/conversation/phrase_book.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {

std::string MaskQuestion(std::string_view question) {
  std::string out;
  const bool utf8 = ValidUtf8(question);
  for (size_t i = 0; i < question.size();) {
    const auto b = static_cast<unsigned char>(question[i]);
    // The lead byte tells how many bytes the character takes, so a two-byte Cyrillic letter gives
    // one star: "Да" is 4 bytes and becomes "**". Text that is not valid UTF-8 is stepped through
    // byte by byte instead.
    i += !utf8 || b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out += b == ' ' ? ' ' : '*';
  }
  return out;
}

// --- one entry

void QuestionButton::_Init_() {
  if (pk::Text* t = itemName.Get()) t->text = myItem.QuestionExample;
  if (pk::Text* t = itemName2.Get()) t->text = MaskQuestion(myItem.QuestionExample);
  if (pk::Text* t = priceText.Get()) t->text = std::to_string(myItem.Price);
  UpdateButton();
}

bool QuestionButton::bought() const { return SaveManager::IsQuestionBought(myItem.ID); }

// The lock and the play button are opposites, so one call after any change of ownership sets both.
void QuestionButton::UpdateButton() {
  if (pk::Object* lock = lockedButton.Get()) lock->SetActive(!bought());
  if (SuperButton* play = btnDoQuestion.Get()) play->object().SetActive(bought());
}

void QuestionButton::OnEnable() { UpdateButton(); }

void QuestionButton::BuyTrick() {
  WindowDialog* dialog = Windows::GetWindow<WindowDialog>(world());
  // A balance equal to the price is enough: 50 coins buy a question for 50 and leave 0.
  if (SaveManager::coinsCount() < myItem.Price) {
    if (dialog) dialog->OpenInfo("Не хватает монет!", nullptr);
    return;
  }
  SaveManager::BuyQuestion(myItem.ID);
  SaveManager::SetCoinsCount(SaveManager::coinsCount() - myItem.Price);
  // Has to follow BuyQuestion, since it asks the save whether the question is bought.
  UpdateButton();
  // The purse on the screen follows the purchase at once.
  if (WindowQuestions* window = Windows::GetWindow<WindowQuestions>(world())) window->UpdateCoinsCount();
  if (dialog) dialog->OpenInfo("Куплено: " + myItem.QuestionExample, nullptr);
}

void QuestionButton::_DoTrick_() {
  // A locked question cannot be asked, even if this is called while its button is hidden.
  if (!bought()) return;
  const std::string question = myItem.QuestionExample;
  WindowQuestions* window = Windows::GetWindow<WindowQuestions>(world());
  if (ChatController* chat = Windows::GetWindow<ChatController>(world())) chat->PlayAnswer(question);
  if (window) window->_BackToGameplay_();
}

void QuestionButton::Dump(nlohmann::json& out) const {
  DumpItem(myItem, out["myItem"]);
  out["bought"] = bought();
  if (pk::Text* t = itemName2.Get()) out["itemName2"] = t->text;
}

// --- the screen

void WindowQuestions::Start() {
  buttons.clear();
  InitButtons();
}

void WindowQuestions::Open() {
  GUIWindow::Open();
  UpdateCoinsCount();
}

void WindowQuestions::InitButtons() {
  built_ = true;
  // The limit itself is too small: 10 items give no list, 11 do.
  if (book.items.size() <= kMinBook || !buttonPrefab) return;
  pk::Object* parent = buttonParent.Get();
  if (!parent) parent = &object();
  for (const Item& item : book.items) {
    // Skipped items get no entry, so `buttons` can be shorter than the book, and an index in one
    // is not an index in the other.
    if (CodePoints(item.QuestionExample) < 3 || !ValidUtf8(item.QuestionExample)) continue;
    pk::Object* o = world().Instantiate("Question_" + item.ID, buttonPrefab, parent);
    auto* entry = o->GetComponent<QuestionButton>();
    if (!entry) {
      pk::Log::Error("WindowQuestions: the entry template has no QuestionButton");
      // The same template serves each item, so the loop ends here instead of repeating the error.
      world().Destroy(o);
      return;
    }
    // The item must be in place before _Init_, which fills the texts and looks up the purchase by
    // its ID.
    entry->myItem = item;
    entry->_Init_();
    buttons.push_back(o);
  }
  page_ = 0;
  ShowPage();
}

void WindowQuestions::ShowPage() {
  // Rounds up: 13 entries at 6 a page give (13 + 5) / 6 = 3 pages. An empty list counts as one
  // page, which keeps pages - 1 from wrapping below zero.
  const size_t pages = buttons.empty() ? 1 : (buttons.size() + kPerPage - 1) / kPerPage;
  if (page_ >= pages) page_ = pages - 1;
  for (size_t i = 0; i < buttons.size(); ++i) {
    pk::Object* o = buttons[i].Get();
    if (!o) continue;
    o->SetActive(i / kPerPage == page_);
    // Rows from the top of the list.
    auto* rect = o->GetComponent<pk::RectTransform>();
    if (!rect) rect = o->AddComponent<pk::RectTransform>();
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 1};
    // Entry 7 is on page 1 in row 1, so with a row height of 86 it sits at y = -86.
    rect->anchoredPosition = {0, -rowHeight * static_cast<float>(i % kPerPage)};
  }
  if (pk::Object* p = prevPage.Get()) p->SetActive(page_ > 0);
  if (pk::Object* n = nextPage.Get()) n->SetActive(page_ + 1 < pages);
  if (pk::Text* t = pageText.Get())
    t->text = buttons.empty() ? "Вопросов пока нет" : std::to_string(page_ + 1) + " из " + std::to_string(pages);
}

// May step past the end; ShowPage pulls page_ back to the last page.
void WindowQuestions::_NextPage_() {
  ++page_;
  ShowPage();
}

void WindowQuestions::_PrevPage_() {
  // page_ is unsigned, so stepping down from 0 would wrap to a huge number and land on the last
  // page.
  if (page_ > 0) --page_;
  ShowPage();
}

// Entries whose object is gone are left out, so the result may be shorter than `buttons`.
std::vector<QuestionButton*> WindowQuestions::entries() const {
  std::vector<QuestionButton*> out;
  for (const auto& h : buttons)
    if (pk::Object* o = h.Get())
      if (auto* q = o->GetComponent<QuestionButton>()) out.push_back(q);
  return out;
}

void WindowQuestions::UpdateCoinsCount() {
  if (pk::Text* t = coinsCountText.Get()) t->text = std::to_string(SaveManager::coinsCount());
}

void WindowQuestions::_BackToGameplay_() {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowBanner();
  Close();
  // Calling an empty std::function throws, hence the check.
  if (backToGameplay) backToGameplay();
}

void WindowQuestions::Dump(nlohmann::json& out) const {
  out["book"] = {{"items", book.items.size()}};
  out["buttons"] = buttons.size();
  out["page"] = page_;
  if (pk::Text* t = coinsCountText.Get()) out["coinsCountText"] = t->text;
}

}  // namespace pufkin
