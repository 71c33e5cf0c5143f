/*
 * Lets the player type a nickname and hands it to services, which accepts it or gives back an
 * error text. A refusal keeps the dialog open with that text; acceptance or postponing closes it
 * and then calls onDone.
 */
#include "game/online/window_nickname.h"

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "game/online/game_services.h"

namespace pufkin {

void WindowNickname::Open() {
  PopIn();
  // A refusal from the last visit must not greet the player again.
  if (pk::Text* t = errorText.Get()) t->SetText("");
  if (pk::InputField* f = input.Get()) {
    f->SetText(services ? services->UserName() : std::string());
    f->ActivateInputField();
  }
}

void WindowNickname::_Save_() {
  if (!services) return;
  std::string error;
  if (!services->SetNickname(input.Get() ? input.Get()->text : std::string(), &error)) {
    // The typed name stays in the field for correction.
    if (pk::Text* t = errorText.Get()) t->SetText(error);
    return;
  }
  Close();
  if (onDone) onDone();
}

void WindowNickname::_Later_() {
  LocalGameServices::SetAsked();  // offered once; the login button brings it back
  Close();
  if (onDone) onDone();
}

void WindowNickname::Dump(nlohmann::json& out) const {
  out["input"] = input.Get() ? input.Get()->text : "";
  out["errorText"] = errorText.Get() ? errorText.Get()->text : "";
  out["userName"] = services ? services->UserName() : "";
}

}  // namespace pufkin
