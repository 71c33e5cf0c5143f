/*
 * Builds the header pieces that the wardrobe's screens have in common, out of the general UI kit.
 * TopBar lays out the back button, the title and, on request, the coins pill, and uses Label for
 * its texts. Nothing is kept between calls: the new objects hang under the given parent, and the
 * caller keeps what it needs through the returned or filled-in text.
 */
#include "game/scenes/room_wardrobe_kit.h"

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"

namespace pufkin::wardrobe_kit {

using pk::Color;
namespace style = kit::style;

// The text stays on one line and shrinks to fit its box, down to size 12, so long names need no
// layout of their own.
pk::Text* Label(pk::Object& parent, const std::string& name, const std::string& text, float size, Color color, bool bold) {
  pk::Text* t = kit::MakeText(parent, name, text, size, color);
  if (bold) t->fontStyle = pk::FontStyle::Bold;
  t->wrap = false;
  t->bestFit = true;
  t->minFontSize = 12;
  return t;
}

void TopBar(pk::Object& screen, const std::string& title, std::function<void()> back, pk::Handle<pk::Text>* coinsText) {
  SuperButton* b = kit::MakeIconButton(screen, "BackButton", pk::IconType::ArrowLeft, style::kWhite, 68, {20, -18}, {0, 1});
  b->onClick.AddListener(std::move(back));
  pk::Object* titleBox = kit::MakeNode(screen, "Title", {210, 62}, {-14, -22}, {0.5f, 1});
  titleBox->AddComponent<pk::Image>()
      ->Panel(Color::White(), 31)
      .Gradient(Color::White(), Color::Hex(0xF1EAFF))
      .Shadow(14, {0, -4}, style::kShadow)
      .raycastTarget = false;
  Label(*titleBox, "Text", title, 30, Color::Hex(0x6D5BD0));
  // Passing null for coinsText means a bar without the pill.
  if (!coinsText) return;
  pk::Object* pill = kit::MakeNode(screen, "Coins", {150, 62}, {-18, -22}, {1, 1});
  pill->AddComponent<pk::Image>()
      ->Panel(Color::White(), 31)
      .Gradient(Color::White(), Color::Hex(0xFFF6E0))
      .Border(Color::Hex(0xFFE3A3), 3)
      .Shadow(14, {0, -4}, style::kShadow)
      .raycastTarget = false;
  kit::MakeIcon(*pill, "CoinIcon", pk::IconType::Coin, {46, 46}, {30, 0}, {0, 0.5f});
  pk::Object* box = kit::MakeNode(*pill, "Count", {86, 44}, {-12, 0}, {1, 0.5f});
  pk::Text* t = Label(*box, "Text", "0", 30, Color::Hex(0xB8741A));
  t->align = pk::TextAlign::Right;
  *coinsText = t;
}

}  // namespace pufkin::wardrobe_kit
