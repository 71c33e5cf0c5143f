// Buttons, input fields and toggles driven through the world's real pointer and keyboard input.
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "ui_test_util.h"

namespace pk {
namespace {

using test::Box;
using test::UiWorld;

// A button centred on the canvas with a click counter. The frame at the end of SetUp lets the new
// components run once before a test sends input.
struct ButtonFixture : ::testing::Test {
  UiWorld u;
  Object* obj = nullptr;
  Button* button = nullptr;
  Image* image = nullptr;
  int clicks = 0;
  void SetUp() override {
    obj = Box(u.world, *u.canvas, "Button", {0.5f, 0.5f}, {0, 0}, {200, 80});
    image = obj->AddComponent<Image>();
    button = obj->AddComponent<Button>();
    button->onClick.AddListener([this] { ++clicks; });
    u.Frame();
  }
};

// The count is still 0 after the press, because the click belongs to the release.
TEST_F(ButtonFixture, ReleaseInsideClicksOnceAndTintsWhilePressed) {
  Vec2 p = u.PointOf(*obj);
  u.Down(p);
  EXPECT_TRUE(button->isPressed());
  EXPECT_EQ(image->tint, button->pressedColor);
  EXPECT_EQ(clicks, 0);
  u.Up(p);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(image->tint, button->normalColor);
}

// Two gestures share one counter: the first ends outside and adds nothing, the second returns
// before the release and adds one. A total of 1 also shows that the cancelled press left nothing
// behind.
TEST_F(ButtonFixture, DraggingOffCancelsAndComingBackStillClicks) {
  Vec2 p = u.PointOf(*obj);
  Vec2 outside{p.x, p.y + 300};
  u.Down(p);
  u.Move(outside);
  EXPECT_FALSE(button->isPressed());
  u.Up(outside);
  EXPECT_EQ(clicks, 0);

  u.Down(p);
  u.Move(outside);
  u.Move(p);
  EXPECT_TRUE(button->isPressed());
  u.Up(p);
  EXPECT_EQ(clicks, 1);
}

// Three obstacles are tried in turn: the button's own flag, a CanvasGroup on the same object, and
// an image on top. Each flag is restored before the next obstacle, so a failure points to one
// cause.
TEST_F(ButtonFixture, NotInteractableOrCoveredDoesNothing) {
  button->interactable = false;
  u.Tap(*obj);
  EXPECT_EQ(clicks, 0);
  u.Frame();
  EXPECT_EQ(image->tint, button->disabledColor);
  button->interactable = true;
  obj->AddComponent<CanvasGroup>()->interactable = false;
  u.Tap(*obj);
  EXPECT_EQ(clicks, 0);
  obj->GetComponent<CanvasGroup>()->interactable = true;
  // A panel above it takes the tap.
  Object* cover = Box(u.world, *u.canvas, "Cover", {0.5f, 0.5f}, {0, 0}, {540, 960});
  // The cover is fully transparent and must still catch the pointer: taking a tap does not depend
  // on being visible.
  cover->AddComponent<Image>()->color = Color::Clear();
  u.Tap(*obj);
  EXPECT_EQ(clicks, 0);
}

// Listeners run in the order added: the fixture's counter, the one that destroys the button, then
// a second counter, giving 2. Destroying the object must therefore not cut short the call in
// progress; the object is gone from the world after the next frame.
TEST_F(ButtonFixture, ListenerThatDestroysTheButtonIsSafe) {
  button->onClick.AddListener([this] { u.world.Destroy(obj); });
  button->onClick.AddListener([this] { ++clicks; });
  u.Tap(*obj);
  EXPECT_EQ(clicks, 2);
  u.Frame();
  EXPECT_EQ(u.world.Find("Canvas/Button"), nullptr);
}

// An input field with separate children for its text and its hint. Submitted and ended texts are
// collected in lists, so a repeated or missing event shows up as well as a wrong text.
struct FieldFixture : ::testing::Test {
  UiWorld u;
  InputField* field = nullptr;
  Text* text = nullptr;
  Text* hint = nullptr;
  std::vector<std::string> submitted, ended;
  void SetUp() override {
    Object* o = Box(u.world, *u.canvas, "Field", {0.5f, 0.5f}, {0, 0}, {400, 60});
    o->AddComponent<Image>();
    Object* t = Box(u.world, *o, "Text", {0.5f, 0.5f}, {0, 0}, {380, 50});
    text = t->AddComponent<Text>();
    Object* h = Box(u.world, *o, "Hint", {0.5f, 0.5f}, {0, 0}, {380, 50});
    hint = h->AddComponent<Text>();
    hint->text = "Напиши что-нибудь";
    field = o->AddComponent<InputField>();
    field->textComponent = text;
    field->placeholder = hint;
    field->onSubmit.AddListener([this](const std::string& s) { submitted.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
    u.Frame();
  }
  // Text is only queued by PushText; the frame is what delivers it to the field.
  void Type(const std::string& s) {
    u.world.input().PushText(s);
    u.Frame();
  }
  // Press and release are queued together, so a single frame sees the whole keystroke.
  void Key(Key k) {
    u.world.input().PushKey(k, true);
    u.world.input().PushKey(k, false);
    u.Frame();
  }
};

TEST_F(FieldFixture, TapFocusesTypingCyrillicBackspaceAndEnterSubmits) {
  EXPECT_TRUE(hint->object().activeSelf());
  // The later comparison with "Привет, Пуфкин" also shows that this text was dropped and not kept
  // until the field got focus.
  Type("игнор");  // not focused: typing goes nowhere
  EXPECT_EQ(field->text, "");
  u.Tap(field->object());
  EXPECT_TRUE(field->isFocused());
  EXPECT_TRUE(u.world.input().textInputWanted);
  // The hint goes as soon as the field has focus, before anything is typed.
  EXPECT_FALSE(hint->object().activeSelf());
  Type("Привет");
  Type(", Пуфкин");
  EXPECT_EQ(field->text, "Привет, Пуфкин");
  EXPECT_EQ(text->text, "Привет, Пуфкин");
  Key(Key::Backspace);  // one whole letter, two bytes
  EXPECT_EQ(field->text, "Привет, Пуфки");
  Key(Key::Enter);
  // Enter raises both events with the same text and also gives up focus, which withdraws the
  // request for text input.
  EXPECT_EQ(submitted, std::vector<std::string>{"Привет, Пуфки"});
  EXPECT_EQ(ended, std::vector<std::string>{"Привет, Пуфки"});
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(u.world.input().textInputWanted);
}

TEST_F(FieldFixture, CharacterLimitCountsLettersAndControlCharactersAreDropped) {
  field->characterLimit = 5;
  u.Tap(field->object());
  Type("Ёжик\tв тумане");
  // Four letters, the tab dropped without using up the limit, then "в" as the fifth; the rest is
  // cut. In bytes these five letters are already ten.
  EXPECT_EQ(field->text, "Ёжикв");
  Key(Key::Backspace);
  Key(Key::Backspace);
  Type("!!!");
  // Two backspaces leave three letters, so only two of the three exclamation marks fit.
  EXPECT_EQ(field->text, "Ёжи!!");
}

// Only the presence of both caret states within 90 frames is checked, so the blink rate can change
// as long as both still occur in that span.
TEST_F(FieldFixture, PressElsewhereEndsEditingAndTheCaretBlinks) {
  u.Tap(field->object());
  std::vector<bool> caret;
  for (int i = 0; i < 90; ++i) {
    u.Frame();
    caret.push_back(text->showCaret);
  }
  EXPECT_NE(std::count(caret.begin(), caret.end(), true), 0);
  EXPECT_NE(std::count(caret.begin(), caret.end(), false), 0);
  u.Down({10, 10});
  u.Up({10, 10});
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(text->showCaret);
  // Leaving the field by a press elsewhere ends the edit but does not submit it, unlike Enter.
  EXPECT_EQ(ended.size(), 1u);
  EXPECT_TRUE(submitted.empty());
}

TEST(Toggle, TapFlipsAndShowsItsGraphic) {
  UiWorld u;
  Object* o = Box(u.world, *u.canvas, "Toggle", {0.5f, 0.5f}, {0, 0}, {80, 80});
  o->AddComponent<Image>();
  Object* check = Box(u.world, *o, "Check", {0.5f, 0.5f}, {0, 0}, {60, 60});
  auto* toggle = o->AddComponent<Toggle>();
  toggle->graphic = check;
  // Set before the listener is added, so this first state is not recorded among the changes.
  // Starting from off makes the two taps give true, then false.
  toggle->SetIsOn(false);
  std::vector<bool> changes;
  toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
  u.Frame();
  u.Tap(*o);
  u.Tap(*o);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // The graphic is a whole object whose active state follows the toggle, so it is hidden again
  // after the second tap.
  EXPECT_FALSE(check->activeSelf());
}

}  // namespace
}  // namespace pk
