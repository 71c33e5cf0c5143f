#pragma once
// Named hooks a script can call (`call NAME ARGS...`): the game registers the few debug actions
// QA and tests need that no tap can reach (set a saved value, open a dialog). The engine knows
// none of them; an unknown name is a failed command.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pk {
class World;
}

namespace pk::automation {

// False with a message in `error` when the call could not be carried out (bad arguments, nothing
// to act on); the runner logs it as a failed command.
using CallHandler = std::function<bool(World& world, const std::vector<std::string>& args, std::string& error)>;

// Registers (or replaces) the hook `name`. Call once at start, before the script runs.
void RegisterCall(std::string name, CallHandler handler);
// Null when nothing of that name is registered.
const CallHandler* FindCall(std::string_view name);
// The registered names, comma separated, for error lines.
std::string KnownCalls();

}  // namespace pk::automation
