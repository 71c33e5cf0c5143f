// Debug hooks for scripts in the doll scene and the 3D games (docs/automation.md lists them).
#include <charconv>
#include <string>
#include <vector>

#include "engine/automation/script_calls.h"
#include "engine/core/world.h"
#include "game/room/main_controller.h"
#include "game/scenes/play_script_calls.h"

namespace pufkin {

void RegisterPlayScriptCalls() {
  using pk::automation::RegisterCall;
  using Args = std::vector<std::string>;
  // The room's way into a scene by build index, as the hub's buttons do.
  RegisterCall("openGame", [](pk::World&, const Args& args, std::string& error) {
    int index = -1;
    if (args.size() != 1 ||
        std::from_chars(args[0].data(), args[0].data() + args[0].size(), index).ec != std::errc()) {
      error = "expected 'openGame BUILD_INDEX'";
      return false;
    }
    MainController* room = MainController::Instance.Get();
    if (!room) {
      error = "the room is not open";
      return false;
    }
    room->OpenGame(index);
    return true;
  });
}

}  // namespace pufkin
