/*
 * Runs one message box in two forms. OpenInfo and OpenQuestion set the text, store the callbacks,
 * pick the buttons and badge, and only then pop the dialog in. The button handlers all go through
 * Press, which runs the stored action last.
 */
#include "game/ui/window_dialog.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/icons.h"
#include "engine/ui/text.h"

namespace pufkin {

namespace {
void Show(const pk::Handle<pk::Object>& h, bool on) {
  if (pk::Object* o = h.Get()) o->SetActive(on);
}
}  // namespace

void WindowDialog::SetText(const std::string& text) {
  if (pk::Text* t = dialogText.Get()) t->text = text;
}

void WindowDialog::OpenInfo(const std::string& infoText, Action ok) {
  SetText(infoText);
  // Only the OK action is replaced; YES and NO actions from an earlier question stay stored behind
  // their hidden buttons.
  actionOk = std::move(ok);
  Show(yesBtn, false);
  Show(noBtn, false);
  Show(okBtn, true);
  if (pk::Icon* b = badgeIcon.Get()) b->icon = pk::IconType::Info;
  Open();
}

void WindowDialog::OpenQuestion(const std::string& questionText, Action yes, Action no) {
  SetText(questionText);
  actionYes = std::move(yes);
  if (no) {
    actionNo = std::move(no);
  } else {
    // Stands in when no callback is given. Press has already closed the dialog by the time this
    // runs.
    actionNo = [this] {
      pk::Log::Info("Close");
      Close();
    };
  }
  Show(yesBtn, true);
  Show(noBtn, true);
  Show(okBtn, false);
  if (pk::Icon* b = badgeIcon.Get()) b->icon = pk::IconType::Question;
  Open();
}

void WindowDialog::Open() { PopIn(); }

void WindowDialog::Press(const Action& action) {
  world().SetTimeScale(1);
  // Has to come before the callback, or it would shut a dialog that the callback had just
  // reopened.
  Close();
  // A copy: the callback may reopen the dialog and replace the very action that is running.
  if (action) {
    Action run = action;
    run();
  }
}

void WindowDialog::_OK_() { Press(actionOk); }
void WindowDialog::_YES_() { Press(actionYes); }
void WindowDialog::_NO_() { Press(actionNo); }

void WindowDialog::Dump(nlohmann::json& out) const {
  if (pk::Text* t = dialogText.Get()) out["text"] = t->text;
  out["open"] = object().activeSelf();
}

}  // namespace pufkin
