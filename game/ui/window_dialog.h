#pragma once
// The shared message box: a text with OK, or a question with YES and NO. Every button resumes
// the game (time scale 1), closes the dialog and then calls back, so a callback may open the
// dialog again with a new text.
#include <functional>
#include <string>

#include "engine/core/handle.h"
#include "game/ui/gui_window.h"

namespace pk {
class Icon;
class Object;
class Text;
}  // namespace pk

namespace pufkin {

class WindowDialog final : public GUIWindow {
 public:
  using Action = std::function<void()>;

  // --- designer-set
  pk::Handle<pk::Object> yesBtn, noBtn, okBtn;
  pk::Handle<pk::Text> dialogText;
  pk::Handle<pk::Icon> badgeIcon;  // optional: shows a question mark or an "i" above the text

  void OpenInfo(const std::string& infoText, Action ok);
  void OpenQuestion(const std::string& questionText, Action yes, Action no);
  // Pop-in only: a dialog leaves Pufkin's slap triggers as they are.
  void Open() override;

  void _OK_();
  void _YES_();
  void _NO_();

  void Dump(nlohmann::json& out) const override;

 private:
  void SetText(const std::string& text);
  void Press(const Action& action);
  Action actionYes, actionNo, actionOk;
};

}  // namespace pufkin
