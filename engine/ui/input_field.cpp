/*
 * Keeps an editable UTF-8 string in step with typed input and mirrors it to a Text. Focus gates
 * the editing: activation raises the world's textInputWanted flag, Update then handles typed text,
 * Backspace and Enter in that order, and deactivation lowers the flag and reports the end. Refresh
 * pushes text, caret and placeholder state to the linked components.
 */
#include "engine/ui/input_field.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text.h"

namespace pk {

void InputField::ActivateInputField() {
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  // The press that gave focus may still read as down in this frame's Update, which must not take
  // it for a press elsewhere.
  focusedThisFrame_ = true;
  blinkStart_ = world().time().realtimeSinceStartup;
  world().input().textInputWanted = true;
  Refresh(world().time());
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  world().input().textInputWanted = false;
  Refresh(world().time());
  // Handlers get a copy, so one that edits `text` does not change the value being reported. Focus
  // is already cleared, so a nested call returns at once.
  std::string copy = text;
  onEndEdit.Invoke(copy);
}

void InputField::SetText(std::string value) {
  if (characterLimit > 0) value = std::string(Utf8Prefix(value, static_cast<size_t>(characterLimit)));
  // Compared after the cut, so a value that differs only beyond the limit fires nothing.
  if (value == text) return;
  text = std::move(value);
  Refresh(world().time());
  std::string copy = text;
  onValueChanged.Invoke(copy);
}

bool InputField::AppendTyped(std::string_view utf8) {
  bool changed = false;
  size_t count = Utf8Length(text);
  for (size_t i = 0; i < utf8.size();) {
    size_t n = Utf8CharLength(utf8, i);
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool control = n == 1 && (c < 0x20 || c == 0x7F);
    bool newline = c == '\n' || c == '\r';
    // The limit counts characters, not bytes: with limit 5 and 4 present, typing "ab" adds "a" and
    // drops "b".
    if ((!control || (newline && multiLine)) && (characterLimit <= 0 || count < static_cast<size_t>(characterLimit))) {
      text.append(newline ? std::string_view("\n") : utf8.substr(i, n));
      ++count;
      changed = true;
    }
    i += n;
  }
  return changed;
}

void InputField::Start() { Refresh(world().time()); }

void InputField::OnPointerDown(const PointerEvent&) { ActivateInputField(); }

void InputField::Update(const Time& time) {
  if (focused_) {
    const Input& in = world().input();
    // A press anywhere else ends editing (a send button next to the field still gets its click).
    if (in.pointerDown() && !focusedThisFrame_ && world().pressedObject() != &object()) {
      DeactivateInputField();
      return;
    }
    bool changed = false;
    if (!in.typedText().empty()) changed |= AppendTyped(in.typedText());
    if (in.KeyDown(Key::Backspace) && !text.empty()) {
      text.erase(Utf8LastCharStart(text));
      changed = true;
    }
    if (changed) {
      blinkStart_ = time.realtimeSinceStartup;
      std::string copy = text;
      onValueChanged.Invoke(copy);
    }
    if (in.KeyDown(Key::Enter)) {
      if (multiLine) {
        if (AppendTyped("\n")) onValueChanged.Invoke(text);
      } else {
        // A submit handler may destroy this field, so the handle taken beforehand tells whether
        // members can still be touched.
        Handle<Component> self = handle();
        std::string copy = text;
        onSubmit.Invoke(copy);
        if (self.Get()) DeactivateInputField();
        return;
      }
    }
  }
  focusedThisFrame_ = false;
  Refresh(time);
}

// Gives the typing flag back without firing onEndEdit.
void InputField::OnDisable() {
  if (focused_) {
    focused_ = false;
    world().input().textInputWanted = false;
  }
}

void InputField::Refresh(const Time& time) {
  if (Text* t = textComponent.Get()) {
    t->text = text;
    t->richText = false;  // what the player types is shown as typed
    t->keepEndVisible = !multiLine;
    float period = caretBlinkRate > 0 ? 1.0f / caretBlinkRate : 0;
    // At rate 0.85 the period is about 1.18 s and the caret shows for the first 0.59 s. A rate of
    // 0 or less gives a steady caret.
    float phase = period > 0 ? std::fmod(time.realtimeSinceStartup - blinkStart_, period) : 0;
    t->showCaret = focused_ && (period <= 0 || phase < period * 0.5f);
  }
  if (Text* p = placeholder.Get()) p->object().SetActive(text.empty() && !focused_);
}

void InputField::Dump(nlohmann::json& out) const {
  out["text"] = text;
  out["focused"] = focused_;
}

}  // namespace pk
