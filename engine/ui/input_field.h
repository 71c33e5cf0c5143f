#pragma once
// A one-line (or multi-line) text field: tap to focus, type (Cyrillic included) through the
// world's typed text, Backspace deletes a character, Enter submits. Shows its placeholder while
// empty and a blinking caret while focused.
#include <string>

#include "engine/core/handle.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace pk {

class Text;

class InputField final : public Selectable {
 public:
  Handle<Text> textComponent;  // shows `text`
  Handle<Text> placeholder;    // shown while `text` is empty
  std::string text;
  int characterLimit = 0;      // in characters; 0: no limit
  bool multiLine = false;      // Enter inserts a line break instead of submitting
  float caretBlinkRate = 0.85f;  // blinks per second
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;  // focus lost (after a submit too)
  UiEvent<const std::string&> onSubmit;   // Enter

  bool isFocused() const { return focused_; }
  void ActivateInputField();
  // Ends editing; fires onEndEdit when it was focused.
  void DeactivateInputField();
  // Replaces the text (cut to the limit); fires onValueChanged when it changed.
  void SetText(std::string value);

  std::string TypeName() const override { return "InputField"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void Start() override;
  void OnPointerDown(const PointerEvent&) override;
  void Update(const Time& time) override;
  void OnDisable() override;

 private:
  void Refresh(const Time& time);
  bool AppendTyped(std::string_view utf8);
  bool focused_ = false;
  bool focusedThisFrame_ = false;
  float blinkStart_ = 0;
};

}  // namespace pk
