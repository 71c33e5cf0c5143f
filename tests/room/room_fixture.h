#pragma once
// The saved-state world with the room controller and the shared dialog on top.
#include <functional>
#include <string>

#include "engine/ui/text.h"
#include "game/room/main_controller.h"
#include "game/ui/window_dialog.h"
#include "tests/state/state_fixture.h"

namespace pufkin::test {

class RoomWorld : public StateWorld {
 public:
  using StateWorld::StateWorld;

  // The room controller, configured inside its template so its start-up sees the fields.
  MainController* AddRoom(const std::function<void(MainController&)>& configure = {}) {
    MainController* mc = nullptr;
    world.Instantiate("MainController", [&](pk::Object& root) {
      mc = root.AddComponent<MainController>();
      if (configure) configure(*mc);
    });
    return mc;
  }

  // The shared dialog, closed, with its message text.
  WindowDialog* AddDialog() {
    WindowDialog* dialog = nullptr;
    world.Instantiate("WindowDialog", [&](pk::Object& root) {
      root.SetActive(false);
      dialog = root.AddComponent<WindowDialog>();
      dialog->dialogText = world.CreateObject("Text", &root)->AddComponent<pk::Text>();
    });
    return dialog;
  }
  static const std::string& DialogText(WindowDialog& d) { return d.dialogText.Get()->text; }
  static bool IsOpen(WindowDialog& d) { return d.object().activeSelf(); }
};

}  // namespace pufkin::test
