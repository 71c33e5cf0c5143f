#pragma once
// An on/off switch: a tap flips it; `graphic` (a checkmark or a knob) shows while it is on.
#include "engine/core/handle.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace pk {

class Toggle final : public Selectable {
 public:
  bool isOn = false;
  Handle<Object> graphic;
  UiEvent<bool> onValueChanged;

  void SetIsOn(bool on, bool notify = true);

  std::string TypeName() const override { return "Toggle"; }
  void Dump(nlohmann::json& out) const override;

 protected:
  void OnEnable() override;
  void OnPointerTap(const PointerEvent&) override;
};

}  // namespace pk
