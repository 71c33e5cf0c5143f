/*
 * Keeps one table from name to handler for the whole process: the game fills it before a script
 * runs, and each `call` command looks its handler up here.
 */
#include "engine/automation/script_calls.h"

#include <map>

namespace pk::automation {
namespace {

// Built on first use, so RegisterCall works even from static initializers.
std::map<std::string, CallHandler, std::less<>>& Calls() {
  static std::map<std::string, CallHandler, std::less<>> calls;
  return calls;
}

}  // namespace

void RegisterCall(std::string name, CallHandler handler) { Calls()[std::move(name)] = std::move(handler); }

const CallHandler* FindCall(std::string_view name) {
  auto it = Calls().find(name);
  return it == Calls().end() ? nullptr : &it->second;
}

std::string KnownCalls() {
  std::string out;
  for (const auto& [name, handler] : Calls()) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? "none" : out;
}

}  // namespace pk::automation
