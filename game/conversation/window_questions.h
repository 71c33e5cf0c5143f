#pragma once
// The question list: sample questions from the phrase book, each locked (shown as stars) until it
// is bought for coins; a bought one is sent to Pufkin as if typed, and the list closes so the
// player sees him answer.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "game/conversation/phrase_book.h"
#include "game/ui/gui_window.h"

namespace pk {
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class SuperButton;

// Every character but the space becomes "*"; the length in characters stays.
std::string MaskQuestion(std::string_view question);

class QuestionButton final : public pk::Component {
 public:
  Item myItem;
  pk::Handle<pk::Text> itemName;
  pk::Handle<pk::Text> itemName2;
  pk::Handle<pk::Text> priceText;
  pk::Handle<pk::Object> lockedButton;
  pk::Handle<SuperButton> btnDoQuestion;

  void _Init_();
  void _DoTrick_();
  void BuyTrick();
  bool bought() const;

  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;

 private:
  void UpdateButton();
};

class WindowQuestions final : public GUIWindow {
 public:
  // --- designer-set
  pk::Template buttonPrefab;  // builds one entry with its QuestionButton
  pk::Handle<pk::Object> buttonParent;
  pk::Handle<pk::Text> coinsCountText;
  Book book;  // the scene's copy; the downloaded book replaces it until the list is built
  std::vector<pk::Handle<pk::Object>> buttons;
  // The paging controls and caption (the list shows kPerPage entries at a time).
  pk::Handle<pk::Object> prevPage, nextPage;
  pk::Handle<pk::Text> pageText;
  // The way back: the room's coin display and the gameplay screen (the room is above us).
  std::function<void()> backToGameplay;

  float rowHeight = 86;
  static constexpr size_t kPerPage = 6;
  static constexpr size_t kMinBook = 10;  // a book this small gives no list at all

  void UpdateCoinsCount();
  void _BackToGameplay_();
  void DoTrick(const nlohmann::json&) {}  // kept for the tricks' record; does nothing
  void _NextPage_();
  void _PrevPage_();
  void Open() override;

  // The entries made, in book order.
  std::vector<QuestionButton*> entries() const;
  size_t page() const { return page_; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;

 private:
  void InitButtons();
  void ShowPage();
  bool built_ = false;
  size_t page_ = 0;
};

}  // namespace pufkin
