#pragma once
// The desktop's sign-in: a small dialog in which the player picks the nickname the chat shows.
// Offered once by itself (the first time the chat is opened without one) and whenever the
// player asks to change it. The name is normalised like every chat name.
#include <nlohmann/json_fwd.hpp>
#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class InputField;
class Text;
}  // namespace pk

namespace pufkin {

class LocalGameServices;

class WindowNickname final : public GUIWindow {
 public:
  pk::Handle<pk::InputField> input;
  pk::Handle<pk::Text> errorText;
  LocalGameServices* services = nullptr;  // owned by GameServices
  std::function<void()> onDone;           // after a nickname was chosen or the dialog dismissed

  void Open() override;  // a dialog over the screen below: the pop-in only
  void _Save_();
  void _Later_();

  std::string TypeName() const override { return "WindowNickname"; }
  void Dump(nlohmann::json& out) const override;
};

}  // namespace pufkin
