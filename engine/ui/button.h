#pragma once
// A push button: pressing it and releasing over it fires onClick; sliding off cancels. Tints its
// graphic while pressed or not interactable.
#include "engine/core/handle.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace pk {

class Graphic;

class Button : public Selectable {
 public:
  enum class Transition : uint8_t { None, ColorTint };

  Transition transition = Transition::ColorTint;
  Handle<Graphic> targetGraphic;  // null: the first graphic on the button's object
  Color normalColor = Color::White();
  Color pressedColor{0.86f, 0.86f, 0.86f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.55f};
  UiEvent<> onClick;

  // Held down with the pointer over it.
  bool isPressed() const { return pressed_ && inside_; }
  // Fires the click as a release inside would (when interactable).
  void Click();

  std::string TypeName() const override { return "Button"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override;
  void OnPointerTap(const PointerEvent&) override;
  void OnPointerExit(const PointerEvent&) override;
  void OnPointerEnter(const PointerEvent&) override;
  void OnDisable() override;
  void Update(const Time&) override;

 private:
  Graphic* Target() const;
  void ApplyTint();
  bool pressed_ = false;
  bool inside_ = false;
};

}  // namespace pk
